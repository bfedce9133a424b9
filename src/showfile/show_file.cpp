#include "showfile/show_file.h"

#include <algorithm>
#include <cstring>

#include "common/atomic_file.h"
#include "common/byte_order.h"
#include "common/hex_text.h"
#include "common/input_error.h"
#include "showfile/dos_player.h"
#include "showfile/mz_executable.h"
#include "showfile/show_music.h"
#include "showfile/tile_orders.h"

namespace showfile {

namespace {

constexpr size_t mzFixedHeaderBytes = 0x1C;
constexpr size_t pageBytes = 512;

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

ShowData& ShowImage::data() {
    return *reinterpret_cast<ShowData*>(image.data() + showDataImageOffset);
}
const ShowData& ShowImage::data() const {
    return *reinterpret_cast<const ShowData*>(image.data() + showDataImageOffset);
}
FontSheet& ShowImage::fontSheet() {
    return *reinterpret_cast<FontSheet*>(image.data() + fontSheetImageOffset);
}
const FontSheet& ShowImage::fontSheet() const {
    return *reinterpret_cast<const FontSheet*>(image.data() + fontSheetImageOffset);
}
PictureBlock& ShowImage::picture() {
    return *reinterpret_cast<PictureBlock*>(image.data() + pictureBlockImageOffset);
}
const PictureBlock& ShowImage::picture() const {
    return *reinterpret_cast<const PictureBlock*>(image.data() + pictureBlockImageOffset);
}

std::vector<uint8_t> ShowImage::runnableImage() const {
    std::vector<uint8_t> runnable = image;
    if (runnable.size() < loadImageBytes) runnable.resize(loadImageBytes, 0);
    if (!music.empty()) placeMusic(runnable, music);
    return runnable;
}

ShowImage parseShowFile(std::span<const uint8_t> bytes, const std::string& name) {
    const MzExecutable executable = parseMzExecutable(bytes, name);
    const size_t imageBytes = executable.image.size();
    if (imageBytes < blocksEndImageOffset)
        throw InputError(name, "not a show: the load image is " + std::to_string(imageBytes) + " bytes (" +
                                   hexNumber(imageBytes) +
                                   "), too short for the show's blocks, which end at image offset " +
                                   hexNumber(blocksEndImageOffset));
    ShowImage show;
    show.header.assign(executable.header.begin(), executable.header.end());
    show.image.assign(executable.image.begin(), executable.image.end());
    show.music = takeMusic(show.image, name);
    return show;
}

ShowImage readShowFile(const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = readWholeFile(file, showFileLimit);
    return parseShowFile(bytes, file.string());
}

std::vector<uint8_t> serializeShowFile(const ShowImage& show) {
    // Every show written carries the player this retrace holds, whatever player it came with.
    ShowImage runnable = show;
    installDosPlayer(runnable);
    if (!show.music.empty()) {
        placeMusic(runnable.image, show.music);
        putWord(runnable.header, 10, 0);  // the stacks lie inside the image, before the music
    }
    std::vector<uint8_t> bytes = runnable.header;
    bytes.insert(bytes.end(), runnable.image.begin(), runnable.image.end());
    const size_t total = bytes.size();
    putWord(bytes, 2, static_cast<uint16_t>(total % pageBytes));
    putWord(bytes, 4, static_cast<uint16_t>((total + pageBytes - 1) / pageBytes));
    return bytes;
}

void writeShowFile(const std::filesystem::path& file, const ShowImage& show) {
    writeFileAtomically(file, serializeShowFile(show));
}

ShowImage blankShow() {
    ShowImage show;
    show.header.assign(size_t{headerParagraphs} * 16, 0);
    show.header[0] = 'M';
    show.header[1] = 'Z';
    putWord(show.header, 8, headerParagraphs);  // header length in paragraphs
    putWord(show.header, 12, 0xFFFF);           // extra paragraphs wanted
    putWord(show.header, 24, mzFixedHeaderBytes);
    show.image.assign(loadImageBytes, 0);
    installDosPlayer(show);  // entry point, stack and memory needs

    ShowData& d = show.data();
    std::memcpy(d.banner, "retrace show builder            ", sizeof d.banner);
    d.scriptPos = scriptStartPos;
    d.reserved0031 = 0xFFFF;
    d.fadeOutSteps = 64;
    d.fadeInSteps = 64;
    d.reserved0636 = 0x03;
    d.reserved863A = 0xFFFE;
    d.splitLine = 400;
    d.cycleTop = noCycle;
    for (unsigned i = 0; i < 23; ++i) {
        d.exitMessage[2 * i] = '\n';
        d.exitMessage[2 * i + 1] = '\r';
    }
    std::memset(d.exitMessage + 46, '$', 4);
    const TileOrder opening = diagonalSweepFromBottomLeft();
    const TileOrder closing = spiralFromCentre();
    std::copy(opening.begin(), opening.end(), d.openTileOrder);
    std::copy(closing.begin(), closing.end(), d.closeTileOrder);
    d.preEffect = 1;
    d.openEffect = 1;
    d.closeEffect = 1;
    d.slideInStep = 2;
    d.slideOutStep = 1;
    d.glyphHeight = 19;
    d.glyphWidth = 17;
    d.scrollSpeed = 2;
    d.scrollScript[0] = 'A';
    d.scrollScript[1] = Restart;
    d.endScreenLength = endScreenBytes;
    for (unsigned cell = 0; cell < endScreenBytes / 2; ++cell) {
        d.endScreen[2 * cell] = ' ';
        d.endScreen[2 * cell + 1] = 0x0F;
    }
    d.rowSteps[0] = 0;
    for (unsigned row = 1; row < rowStepCount; ++row) d.rowSteps[row] = screenWidth;
    d.pathWidth = screenWidth;
    for (unsigned column = 0; column < screenWidth; ++column)
        d.pathColumns[column] = static_cast<uint16_t>(90 * screenWidth + column);
    return show;
}

}  // namespace showfile
