// The machine services on a real PC, in real mode or in a virtual-8086 task under a memory
// manager: BIOS and DOS calls through INT, the VGA through its ports, and the blocks and
// video memory through segment registers loaded in real mode with 16-bit offsets. FS holds
// the ShowData paragraph for the whole run (start-up loads it); GS is loaded by the
// accessor of whichever other block the core reaches next.
#include "machine/dos/dos_segments.h"
#include "machine/machine.h"
#include "music/music_driver.h"

// The player header's field (startup.cpp), which the show writer fills in.
extern "C" uint16_t playerMusicParagraphs;

namespace {

constexpr uint16_t frameMemorySegment = 0xA000;
constexpr uint16_t textMemorySegment = 0xB800;
// The picture's palette through the ShowData window, and its pixels from their paragraph.
constexpr uint16_t pictureDacInShowData = static_cast<uint16_t>(pictureBlockImageOffset - showDataImageOffset + 6);
constexpr uint16_t picturePixelsInParagraph = 6 + paletteBytes;
constexpr uint16_t fontSheetInParagraph = fontSheetImageOffset & 0x0F;

// An offset as a pointer of an address space. The compiler sees only a value a register
// holds, so an offset of 0 is a place like any other and never taken for a null pointer.
template <typename Pointer>
Pointer atOffset(uint16_t offset) {
    uint32_t value = offset;
    asm("" : "+r"(value));
    return reinterpret_cast<Pointer>(value);
}

// The 16-bit offset a far pointer of either address space holds.
template <typename Pointer>
uint16_t offsetOf(Pointer pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uint32_t>(pointer));
}

void openFarBlock(uint16_t segment) {
    asm volatile("movw %w0, %%gs" : : "r"(segment) : "memory");
}

// A BIOS or DOS service may leave FS as it likes; the show's data must stay reachable.
#define RETRACE_RESTORE_FS "movw %%cs:retraceShowDataSegment, %%fs\n\t"

void dacBlockCall(uint16_t function, uint16_t first, uint16_t count, uint16_t tableOffset) {
    asm volatile(
        "pushw %%es\n\t"
        "movw %%cs:retraceShowDataSegment, %%es\n\t"
        "int $0x10\n\t" RETRACE_RESTORE_FS "popw %%es"
        : "+a"(function)
        : "b"(first), "c"(count), "d"(tableOffset)
        : "memory", "cc");
}

}  // namespace

ShowData RETRACE_SHOW& showData() {
    return *atOffset<ShowData RETRACE_SHOW*>(0);
}
const uint8_t RETRACE_SHOW* pictureDac() {
    return atOffset<const uint8_t RETRACE_SHOW*>(pictureDacInShowData);
}
const FontSheet RETRACE_FAR& fontSheet() {
    openFarBlock(retraceFontSheetSegment);
    return *atOffset<const FontSheet RETRACE_FAR*>(fontSheetInParagraph);
}
const uint8_t RETRACE_FAR* picturePixels() {
    openFarBlock(retracePictureBlockSegment);
    return atOffset<const uint8_t RETRACE_FAR*>(picturePixelsInParagraph);
}
uint8_t RETRACE_FAR* frameMemory() {
    openFarBlock(frameMemorySegment);
    return atOffset<uint8_t RETRACE_FAR*>(0);
}
uint8_t RETRACE_FAR* textMemory() {
    openFarBlock(textMemorySegment);
    return atOffset<uint8_t RETRACE_FAR*>(0);
}

// The block's paragraph counts from the player's segment; a block at or beyond 640 KB has
// no room.
uint32_t musicBlockRoom() {
    if (playerMusicParagraphs == 0) return 0;
    const uint32_t segment = uint32_t{retracePlayerSegment} + playerMusicParagraphs;
    return segment < frameMemorySegment ? (frameMemorySegment - segment) << 4 : 0;
}

// By segment arithmetic: the paragraph holding the byte, and the byte within it.
const uint8_t RETRACE_FAR* musicBytes(uint32_t offset) {
    openFarBlock(static_cast<uint16_t>(retracePlayerSegment + playerMusicParagraphs + (offset >> 4)));
    return atOffset<const uint8_t RETRACE_FAR*>(static_cast<uint16_t>(offset & 0x0F));
}

namespace {

enum class MoveUnit { Words, DoubleWords };

struct FarPlace {
    uint16_t segment;
    uint16_t offset;
};

// A forward string move between any two segments, in the unit given and the odd bytes
// singly after it: each element is read before any later one is written, so a destination
// below its source may overlap it. DS and ES are the move's own for its time.
void moveForward(FarPlace destination, FarPlace source, uint16_t count, MoveUnit unit) {
    const uint32_t doubleWords = unit == MoveUnit::DoubleWords ? count >> 2 : 0;
    const uint32_t words = unit == MoveUnit::Words ? count >> 1 : (count >> 1) & 1;
    // The string instructions count in CX alone, so the two counts share ECX and the two
    // segments EAX, each in a half.
    uint32_t counts = doubleWords | words << 16;
    uint32_t segments = destination.segment | uint32_t{source.segment} << 16;
    uint16_t bytes = count & 1;
    uint16_t si = source.offset, di = destination.offset;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %%ax, %%es\n\t"
        "shrl $16, %%eax\n\t"
        "movw %%ax, %%ds\n\t"
        "cld\n\t"
        "rep movsl\n\t"
        "shrl $16, %%ecx\n\t"
        "rep movsw\n\t"
        "movw %%dx, %%cx\n\t"
        "rep movsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+c"(counts), "+a"(segments), "+d"(bytes)
        :
        : "memory", "cc");
}

uint16_t farBlockSegment() {
    uint16_t segment;
    asm volatile("movw %%gs, %w0" : "=r"(segment));
    return segment;
}

}  // namespace

void moveShowBytes(uint8_t RETRACE_SHOW* destination, const uint8_t RETRACE_SHOW* source, uint16_t count) {
    moveForward(FarPlace{retraceShowDataSegment, offsetOf(destination)},
                FarPlace{retraceShowDataSegment, offsetOf(source)}, count, MoveUnit::DoubleWords);
}

void copyIntoShow(uint8_t RETRACE_SHOW* destination, const uint8_t RETRACE_FAR* source, uint16_t count) {
    moveForward(FarPlace{retraceShowDataSegment, offsetOf(destination)}, FarPlace{farBlockSegment(), offsetOf(source)},
                count, MoveUnit::DoubleWords);
}

// In 16-bit words, as the picture's copy is made.
void copyPictureToFrame(uint16_t offset, uint16_t count) {
    moveForward(FarPlace{frameMemorySegment, offset},
                FarPlace{retracePictureBlockSegment, static_cast<uint16_t>(picturePixelsInParagraph + offset)}, count,
                MoveUnit::Words);
}

// Sixteen pixels a pass: two pixels from each word of the band, each to the screen at its
// path column plus the row's origin. 16-bit addressing takes the sum modulo 2^16, as the
// data's arithmetic does. BP walks the path columns; it is saved and restored here, since
// the compiler may keep its frame in it.
void plotAlongPath(const uint8_t RETRACE_SHOW* pixels, const uint16_t RETRACE_SHOW* columns, uint16_t count,
                   uint16_t origin) {
    uint16_t di = offsetOf(pixels), columnsOffset = offsetOf(columns), si = origin;
    uint16_t passes = count >> 4, rest = count & 15;
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%bp\n\t"
        "movw %%dx, %%bp\n\t"
        "movw $0xA000, %%dx\n\t"
        "movw %%dx, %%es\n\t"
        "testw %%cx, %%cx\n\t"
        "jz 2f\n"
        "1:\n\t"
        ".irp pair, 0, 2, 4, 6, 8, 10, 12, 14\n\t"
        "movw %%fs:\\pair(%%di), %%dx\n\t"
        "movw %%fs:2*\\pair(%%bp), %%bx\n\t"
        "movb %%dl, %%es:(%%bx,%%si)\n\t"
        "movw %%fs:2*\\pair+2(%%bp), %%bx\n\t"
        "movb %%dh, %%es:(%%bx,%%si)\n\t"
        ".endr\n\t"
        "addw $16, %%di\n\t"
        "addw $32, %%bp\n\t"
        "decw %%cx\n\t"
        "jnz 1b\n"
        "2:\n\t"
        "movw %%ax, %%cx\n\t"
        "testw %%cx, %%cx\n\t"
        "jz 4f\n"
        "3:\n\t"
        "movb %%fs:(%%di), %%dl\n\t"
        "movw %%fs:(%%bp), %%bx\n\t"
        "movb %%dl, %%es:(%%bx,%%si)\n\t"
        "incw %%di\n\t"
        "addw $2, %%bp\n\t"
        "decw %%cx\n\t"
        "jnz 3b\n"
        "4:\n\t"
        "popw %%bp\n\t"
        "popw %%es"
        : "+D"(di), "+d"(columnsOffset), "+c"(passes), "+a"(rest)
        : "S"(si)
        : "bx", "memory", "cc");
}

// What every run of one plotChangesAlongPath shares, where the loop reaches it through DS
// with its registers all taken; set at each call.
extern "C" {
RETRACE_RUN_SCRATCH uint16_t retracePlotPixels;
RETRACE_RUN_SCRATCH uint16_t retracePlotBack;
RETRACE_RUN_SCRATCH uint16_t retracePlotOrigin;
}

// Each run: repe cmpsb of the band's bytes (FS:SI) against the bytes back before them
// (ES:DI, the same segment) finds the next byte that changed; its path column is at
// 2 x SI plus a constant (EBP), read with 32-bit addressing, whose sum wraps in 32 bits
// onto the offset inside the segment; the pixel goes to GS on video memory at that column
// plus the origin, added in 16 bits. A run's count and first column are read through EAX,
// whose upper half is clear. ES, GS and BP are the loop's own for its time.
void plotChangesAlongPath(const uint8_t RETRACE_SHOW* pixels, uint16_t back, const uint16_t RETRACE_SHOW* columns,
                          uint16_t origin, const BandRun* runs) {
    retracePlotPixels = offsetOf(pixels);
    retracePlotBack = back;
    retracePlotOrigin = origin;
    // The column of the byte before SI, the byte repe cmpsb stopped at.
    const uint32_t columnBase = uint32_t{offsetOf(columns)} - 2u * offsetOf(pixels) - 2u;
    uint32_t runAddress = static_cast<uint16_t>(reinterpret_cast<uint32_t>(runs));
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%gs\n\t"
        "pushw %%bp\n\t"
        "movl %%edx, %%ebp\n\t"
        "movw %%fs, %%dx\n\t"
        "movw %%dx, %%es\n\t"
        "movw $0xA000, %%dx\n\t"
        "movw %%dx, %%gs\n\t"
        "xorl %%esi, %%esi\n\t"
        "cld\n"
        "1:\n\t"
        "movw 2(%%eax), %%cx\n\t"
        "jcxz 4f\n\t"
        "movw (%%eax), %%si\n\t"
        "addw $4, %%ax\n\t"
        "addw retracePlotPixels, %%si\n\t"
        "movw %%si, %%di\n\t"
        "subw retracePlotBack, %%di\n"
        "2:\n\t"
        "repe cmpsb %%es:(%%di), %%fs:(%%si)\n\t"
        "je 1b\n\t"
        "movw %%fs:(%%ebp,%%esi,2), %%bx\n\t"
        "addw retracePlotOrigin, %%bx\n\t"
        "movb %%fs:-1(%%si), %%dl\n\t"
        "movb %%dl, %%gs:(%%bx)\n\t"
        "testw %%cx, %%cx\n\t"
        "jnz 2b\n\t"
        "jmp 1b\n"
        "4:\n\t"
        "popw %%bp\n\t"
        "popw %%gs\n\t"
        "popw %%es"
        : "+a"(runAddress)
        : "d"(columnBase)
        : "bx", "cx", "si", "di", "memory", "cc");
}

void portOutBytes(uint16_t port, const uint8_t RETRACE_SHOW* bytes, uint16_t count) {
    uint16_t si = offsetOf(bytes);
    asm volatile("cld\n\trep outsb %%fs:(%%si), %%dx" : "+S"(si), "+c"(count) : "d"(port) : "memory", "cc");
}

uint8_t portIn8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void portReadDelay(uint16_t port, uint16_t count) {
    asm volatile(
        "jcxz 2f\n"
        "1:\n\t"
        "inb %%dx, %%al\n\t"
        "loop 1b\n"
        "2:"
        : "+c"(count)
        : "d"(port)
        : "ax", "memory", "cc");
}

void portOut8(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void portOut16(uint16_t port, uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void disableInterrupts() {
    asm volatile("cli" : : : "memory");
}

void enableInterrupts() {
    asm volatile("sti" : : : "memory");
}

// The interrupt vector table at segment 0, through ES for the moment of the access.
FarAddress readInterruptVector(uint8_t vector) {
    uint16_t offset, segment;
    asm volatile(
        "pushw %%es\n\t"
        "xorw %%ax, %%ax\n\t"
        "movw %%ax, %%es\n\t"
        "movw %%es:(%%bx), %%ax\n\t"
        "movw %%es:2(%%bx), %%dx\n\t"
        "popw %%es"
        : "=&a"(offset), "=&d"(segment)
        : "b"(static_cast<uint16_t>(vector * 4u))
        : "memory");
    return FarAddress{offset, segment};
}

void writeInterruptVector(uint8_t vector, FarAddress handler) {
    asm volatile(
        "pushw %%es\n\t"
        "pushw %%ax\n\t"
        "xorw %%ax, %%ax\n\t"
        "movw %%ax, %%es\n\t"
        "popw %%ax\n\t"
        "movw %%ax, %%es:(%%bx)\n\t"
        "movw %%dx, %%es:2(%%bx)\n\t"
        "popw %%es"
        :
        : "a"(handler.offset), "d"(handler.segment), "b"(static_cast<uint16_t>(vector * 4u))
        : "memory");
}

void biosSetVideoMode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile("int $0x10\n\t" RETRACE_RESTORE_FS : "+a"(ax) : : "memory", "cc", "bx", "cx", "dx", "si", "di");
}

void biosSetDacBlock(uint16_t first, uint16_t count, const uint8_t RETRACE_SHOW* table) {
    dacBlockCall(0x1012, first, count, offsetOf(table));
}

void biosReadDacBlock(uint16_t first, uint16_t count, uint8_t RETRACE_SHOW* table) {
    dacBlockCall(0x1017, first, count, offsetOf(table));
}

bool biosKeystrokeWaiting() {
    uint16_t ax = 0x0100;
    uint8_t waiting;
    asm volatile("int $0x16\n\tsetnz %b1\n\t" RETRACE_RESTORE_FS : "+a"(ax), "=q"(waiting) : : "memory", "cc");
    return waiting;
}

void biosTakeKeystroke() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16\n\t" RETRACE_RESTORE_FS : "+a"(ax) : : "memory", "cc");
}

void dosWriteString(const uint8_t RETRACE_SHOW* text) {
    // DS:DX on the ShowData paragraph, where the exit message lies; the host machine hands
    // DOS the same address, so both see the same 64 KB for the text.
    uint16_t ax = 0x0900;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%fs\n\t"
        "popw %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds\n\t" RETRACE_RESTORE_FS
        : "+a"(ax)
        : "d"(offsetOf(text))
        : "memory", "cc");
}

void dosExit(uint8_t returnCode) {
    // Whatever way the show ends, DOS gets its timer and vector 8 back.
    stopMusic();
    const uint16_t ax = static_cast<uint16_t>(0x4C00 | returnCode);
    asm volatile("int $0x21" : : "a"(ax) : "memory");
    __builtin_unreachable();
}
