#pragma once
// The three data blocks of a show, laid out exactly as they lie in the show's load image.
// The player works on them in place: configuration fields are only read, working fields
// are its whole state for the run.
#include <stddef.h>
#include <stdint.h>

// A DAC palette: 256 entries of red, green, blue, each 0-63; entry n starts at byte 3n.
constexpr uint16_t paletteEntries = 256;
constexpr uint16_t paletteBytes = 768;
typedef uint8_t Palette[paletteBytes];

constexpr uint16_t screenWidth = 320;
constexpr uint16_t screenHeight = 200;
constexpr uint16_t screenBytes = 64000;

constexpr uint8_t cycleSlots = 20;
constexpr uint16_t tileCount = 160;
constexpr uint16_t scriptBytes = 4000;
constexpr uint16_t endScreenBytes = 4000;
constexpr uint16_t scrollBufferBytes = 32000;
constexpr uint8_t rowStepCount = 50;
constexpr uint16_t showDataBytes = 0xEA20;
constexpr uint16_t maxPathWidth = (showDataBytes - 0xAB9E) / 2;

// Image offsets of the blocks, counted from the start of the load image.
constexpr uint32_t fontSheetImageOffset = 0x0077B;
constexpr uint32_t showDataImageOffset = 0x10170;
constexpr uint32_t pictureBlockImageOffset = 0x1EB90;
constexpr uint32_t stackImageOffset = 0x2E890;
constexpr uint32_t playerCodeBytes = 0x777;
constexpr uint32_t pictureBlockBytes = 64774;
// The shortest load image that holds all three blocks, and the full image with the stack.
constexpr uint32_t blocksEndImageOffset = pictureBlockImageOffset + pictureBlockBytes;
constexpr uint32_t loadImageBytes = 0x2EA9E;

struct FontSheet {
    uint8_t pixels[screenBytes];
};

struct PictureBlock {
    uint8_t reserved[6];
    Palette pictureDac;
    uint8_t picturePixels[screenBytes];
};

#pragma pack(push, 1)
struct ShowData {
    uint8_t fontSheetTail[11];
    uint8_t reserved000B[4];
    uint8_t banner[32];
    uint16_t scriptPos;
    uint16_t reserved0031;
    uint8_t feedCount;
    Palette fadePalette;
    Palette fadeTarget;
    uint8_t fadeOutSteps;
    uint8_t fadeInSteps;
    uint8_t reserved0636;
    Palette cyclePalette;
    uint16_t tileIndex;
    uint8_t tileMode;
    uint8_t scrollBuffer[scrollBufferBytes];
    uint16_t reserved863A;
    uint16_t cycleCountdown[cycleSlots];
    uint16_t copyFrom;
    uint16_t copyUntil;
    uint16_t copyTo;
    uint16_t copyLength;
    uint16_t copyFirst;
    uint16_t splitLine;
    uint8_t reserved8670[315];
    uint8_t exitMessage[50];
    uint8_t openTileOrder[tileCount];
    uint8_t closeTileOrder[tileCount];
    uint8_t preEffect;
    uint8_t openEffect;
    uint8_t closeEffect;
    uint16_t slideInStep;
    uint16_t slideOutStep;
    uint16_t cycleTop;
    uint16_t cycleFirst[cycleSlots];
    uint16_t cycleStart[cycleSlots];
    uint16_t cycleEnd[cycleSlots];
    uint16_t cycleLength[cycleSlots];
    uint16_t cycleDelay[cycleSlots];
    uint16_t glyphHeight;
    uint16_t glyphWidth;
    uint16_t glyphOffsets[256];
    uint16_t reserved8BF2;
    uint16_t scrollSpeed;
    uint8_t scrollScript[scriptBytes];
    uint16_t endScreenLength;
    uint8_t endScreen[endScreenBytes];
    uint16_t rowSteps[rowStepCount];
    uint16_t pathWidth;
    uint16_t pathColumns[maxPathWidth];
};
#pragma pack(pop)

// Every field at the offset and with the width the show file format fixes.
#define RETRACE_FIELD(field, offset, size)                                  \
    static_assert(offsetof(ShowData, field) == (offset), #field " offset"); \
    static_assert(sizeof(ShowData::field) == (size), #field " size")
RETRACE_FIELD(fontSheetTail, 0x0000, 11);
RETRACE_FIELD(reserved000B, 0x000B, 4);
RETRACE_FIELD(banner, 0x000F, 32);
RETRACE_FIELD(scriptPos, 0x002F, 2);
RETRACE_FIELD(reserved0031, 0x0031, 2);
RETRACE_FIELD(feedCount, 0x0033, 1);
RETRACE_FIELD(fadePalette, 0x0034, 768);
RETRACE_FIELD(fadeTarget, 0x0334, 768);
RETRACE_FIELD(fadeOutSteps, 0x0634, 1);
RETRACE_FIELD(fadeInSteps, 0x0635, 1);
RETRACE_FIELD(reserved0636, 0x0636, 1);
RETRACE_FIELD(cyclePalette, 0x0637, 768);
RETRACE_FIELD(tileIndex, 0x0937, 2);
RETRACE_FIELD(tileMode, 0x0939, 1);
RETRACE_FIELD(scrollBuffer, 0x093A, 32000);
RETRACE_FIELD(reserved863A, 0x863A, 2);
RETRACE_FIELD(cycleCountdown, 0x863C, 40);
RETRACE_FIELD(copyFrom, 0x8664, 2);
RETRACE_FIELD(copyUntil, 0x8666, 2);
RETRACE_FIELD(copyTo, 0x8668, 2);
RETRACE_FIELD(copyLength, 0x866A, 2);
RETRACE_FIELD(copyFirst, 0x866C, 2);
RETRACE_FIELD(splitLine, 0x866E, 2);
RETRACE_FIELD(reserved8670, 0x8670, 315);
RETRACE_FIELD(exitMessage, 0x87AB, 50);
RETRACE_FIELD(openTileOrder, 0x87DD, 160);
RETRACE_FIELD(closeTileOrder, 0x887D, 160);
RETRACE_FIELD(preEffect, 0x891D, 1);
RETRACE_FIELD(openEffect, 0x891E, 1);
RETRACE_FIELD(closeEffect, 0x891F, 1);
RETRACE_FIELD(slideInStep, 0x8920, 2);
RETRACE_FIELD(slideOutStep, 0x8922, 2);
RETRACE_FIELD(cycleTop, 0x8924, 2);
RETRACE_FIELD(cycleFirst, 0x8926, 40);
RETRACE_FIELD(cycleStart, 0x894E, 40);
RETRACE_FIELD(cycleEnd, 0x8976, 40);
RETRACE_FIELD(cycleLength, 0x899E, 40);
RETRACE_FIELD(cycleDelay, 0x89C6, 40);
RETRACE_FIELD(glyphHeight, 0x89EE, 2);
RETRACE_FIELD(glyphWidth, 0x89F0, 2);
RETRACE_FIELD(glyphOffsets, 0x89F2, 512);
RETRACE_FIELD(reserved8BF2, 0x8BF2, 2);
RETRACE_FIELD(scrollSpeed, 0x8BF4, 2);
RETRACE_FIELD(scrollScript, 0x8BF6, 4000);
RETRACE_FIELD(endScreenLength, 0x9B96, 2);
RETRACE_FIELD(endScreen, 0x9B98, 4000);
RETRACE_FIELD(rowSteps, 0xAB38, 100);
RETRACE_FIELD(pathWidth, 0xAB9C, 2);
RETRACE_FIELD(pathColumns, 0xAB9E, 2 * maxPathWidth);
#undef RETRACE_FIELD
static_assert(sizeof(ShowData) == showDataBytes, "ShowData fills its window up to the picture");
static_assert(sizeof(FontSheet) == screenBytes, "FontSheet is one screen of pixels");
static_assert(offsetof(PictureBlock, pictureDac) == 6, "pictureDac offset");
static_assert(offsetof(PictureBlock, picturePixels) == 0x306, "picturePixels offset");
static_assert(sizeof(PictureBlock) == pictureBlockBytes, "PictureBlock size");
static_assert(fontSheetImageOffset + screenBytes == showDataImageOffset + 11,
              "the sheet's last 11 bytes are the first 11 of ShowData");
static_assert(showDataImageOffset + showDataBytes == pictureBlockImageOffset,
              "ShowData's window ends where the picture begins");
static_assert(blocksEndImageOffset == stackImageOffset + 6, "the last 6 pixels share the stack paragraph");

// Script codes; every other byte is a glyph byte.
enum ScriptCode : uint8_t {
    Restart = 0xE7,
    Faster = 0xF2,
    Slower = 0xF3,
    CyclePush = 0xFA,
    CyclePopRestore = 0xFB,
    CyclePop = 0xFC,
    PaletteCopy = 0xFD,
};

constexpr uint16_t noCycle = 0xFFFF;
constexpr uint16_t scriptStartPos = 0xFFFF;
