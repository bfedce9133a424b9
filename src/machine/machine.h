#pragma once
// The services a machine gives the player: the show's blocks where they lie, the two
// video memory windows, port I/O, the interrupt flag, the interrupt vector table and the
// BIOS and DOS calls the show makes. The host machine implements them on the virtual PC,
// the DOS machine on real hardware. Everything else of the player is built on these.
#include <stdint.h>

#include "show/show_data.h"

// Memory beyond the player's own data: the show's blocks and video memory. In 16-bit real
// mode each lies in a segment of its own, which the DOS build reaches through a segment
// register with a 16-bit offset; these qualifiers name the register there and are empty on
// the host. Every pointer or reference into that memory carries one of them.
// - RETRACE_SHOW: the 64 KB from the ShowData paragraph on, which holds ShowData and, in
//   its upper part, the picture's palette. The DOS machine opens it once, for the whole run.
// - RETRACE_FAR: the block that fontSheet(), picturePixels(), frameMemory(), textMemory() or
//   musicBytes() opened last. Each of them opens its own, so a pointer one of them gave stays good until
//   the next of them is called; an operation uses one such block at a time.
#if defined(RETRACE_DOS)
#define RETRACE_SHOW __attribute__((address_space(257)))
#define RETRACE_FAR __attribute__((address_space(256)))
#else
#define RETRACE_SHOW
#define RETRACE_FAR
#endif

// The player's own variables live for one run. The host may run shows on several threads
// at once, so there each thread has its own; the DOS player has one run on one thread.
#if defined(RETRACE_DOS)
#define RETRACE_RUN_LOCAL
#else
#define RETRACE_RUN_LOCAL thread_local
#endif
// A run-local table that its code writes before it reads it: on DOS, start-up does not
// clear it, so a large one costs nothing before the show starts.
#if defined(RETRACE_DOS)
#define RETRACE_RUN_SCRATCH __attribute__((section(".noinit")))
#else
#define RETRACE_RUN_SCRATCH thread_local
#endif

ShowData RETRACE_SHOW& showData();
// pictureDac, reached through the ShowData window that covers it.
const uint8_t RETRACE_SHOW* pictureDac();
const FontSheet RETRACE_FAR& fontSheet();
// The 64000 bytes of picturePixels.
const uint8_t RETRACE_FAR* picturePixels();
// 64000 bytes at segment 0xA000: the mode 0x13 screen.
uint8_t RETRACE_FAR* frameMemory();
// 4000 bytes at segment 0xB800: the 80 x 25 text cells, character then attribute.
uint8_t RETRACE_FAR* textMemory();
// The show's music block (music/music_block.h) lies where the player's header says
// (PlayerHeader::musicParagraphs), after the player's memory, and may be longer than 64 KB.
// musicBlockRoom is the bytes from its first to the end of conventional memory (640 KB), so
// that a block claiming more is refused; 0 when the show has no music block.
uint32_t musicBlockRoom();
// The 16 bytes of the music block from offset on (below musicBlockRoom()).
const uint8_t RETRACE_FAR* musicBytes(uint32_t offset);

// The moves the core's per-frame loops are made of, as string instructions on DOS. Each runs
// from the lowest address upward, so a destination below its source may overlap it.
// count bytes inside the show's data.
void moveShowBytes(uint8_t RETRACE_SHOW* destination, const uint8_t RETRACE_SHOW* source, uint16_t count);
// count bytes of the block opened last into the show's data.
void copyIntoShow(uint8_t RETRACE_SHOW* destination, const uint8_t RETRACE_FAR* source, uint16_t count);
// count bytes of picturePixels from offset on to frameMemory at the same offset.
void copyPictureToFrame(uint16_t offset, uint16_t count);
// frameMemory[columns[i] + origin] = pixels[i] for every i below count, the sum taken in 16
// bits; every sum must lie inside the screen. One row of the scroll band along its path.
void plotAlongPath(const uint8_t RETRACE_SHOW* pixels, const uint16_t RETRACE_SHOW* columns, uint16_t count,
                   uint16_t origin);
// A run of count band columns from first on, for plotChangesAlongPath; a run with count 0
// ends a list.
struct BandRun {
    uint16_t first;
    uint16_t count;
};
// For every column i of each run in the list: frameMemory[columns[i] + origin] = pixels[i]
// where pixels[i] differs from pixels[i - back], the byte that stood there when the screen
// was last drawn; equal bytes are not stored. Every i of a run must be at least back, and
// every sum must lie inside the screen. The runs lie in the player's own memory.
void plotChangesAlongPath(const uint8_t RETRACE_SHOW* pixels, uint16_t back, const uint16_t RETRACE_SHOW* columns,
                          uint16_t origin, const BandRun* runs);
// count bytes to one port, one output each.
void portOutBytes(uint16_t port, const uint8_t RETRACE_SHOW* bytes, uint16_t count);

uint8_t portIn8(uint16_t port);
// count reads of port whose values are dropped: the delay a device asks for between two
// accesses, given as reads of its status port (on the ISA bus, about 1 us each).
void portReadDelay(uint16_t port, uint16_t count);
void portOut8(uint16_t port, uint8_t value);
// One 16-bit output: the low byte to port, the high byte to port + 1.
void portOut16(uint16_t port, uint16_t value);

void disableInterrupts();
void enableInterrupts();

// A far address as the interrupt vector table holds it: offset, then segment.
struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};
FarAddress readInterruptVector(uint8_t vector);
// Writes the offset, then the segment.
void writeInterruptVector(uint8_t vector, FarAddress handler);
// Where this machine's interrupt 9 enters keyboardFilter (keyboard_filter.h): on DOS the
// entry that keeps the interrupted registers, calls it and then returns from the interrupt
// or jumps on to previousKeyboardHandler; on the host an address in the player's code that
// the host machine recognises.
FarAddress keyboardFilterEntry();
// Where this machine's interrupt 8 enters musicTimerInterrupt (music/music_driver.h), in the
// same way: on DOS the entry that keeps the registers and then returns or jumps on to
// previousTimerHandler; on the host an address the host machine recognises.
FarAddress timerInterruptEntry();

// INT 10h function 00h.
void biosSetVideoMode(uint8_t mode);
// INT 10h function 10h subfunctions 12h and 17h: count entries of three bytes from first on.
void biosSetDacBlock(uint16_t first, uint16_t count, const uint8_t RETRACE_SHOW* table);
void biosReadDacBlock(uint16_t first, uint16_t count, uint8_t RETRACE_SHOW* table);
// INT 16h functions 01h and 00h.
bool biosKeystrokeWaiting();
void biosTakeKeystroke();
// INT 21h function 09h: the text up to, not including, its first '$'.
void dosWriteString(const uint8_t RETRACE_SHOW* text);
// INT 21h function 4Ch: ends the process; it does not return.
[[noreturn]] void dosExit(uint8_t returnCode);
