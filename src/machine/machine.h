#pragma once
// The services a machine gives the player: the show's blocks where they lie, the two
// video memory windows, port I/O, the interrupt flag, the interrupt vector table and the
// BIOS and DOS calls the show makes. The host machine implements them on the virtual PC,
// the DOS machine on real hardware. Everything else of the player is built on these.
#include <stdint.h>

#include "show/show_data.h"

// Memory beyond the player's own data: the show's blocks and video memory. In 16-bit real
// mode it lies in other segments, which the DOS build reaches through a segment register;
// this qualifier names it there and is empty on the host. Every pointer or reference into
// that memory carries it.
#if defined(RETRACE_DOS)
#define RETRACE_FAR __attribute__((address_space(256)))
#else
#define RETRACE_FAR
#endif

// The player's own variables live for one run. The host may run shows on several threads
// at once, so there each thread has its own; the DOS player has one run on one thread.
#if defined(RETRACE_DOS)
#define RETRACE_RUN_LOCAL
#else
#define RETRACE_RUN_LOCAL thread_local
#endif

ShowData RETRACE_FAR& showData();
const FontSheet RETRACE_FAR& fontSheet();
const PictureBlock RETRACE_FAR& pictureBlock();
// 64000 bytes at segment 0xA000: the mode 0x13 screen.
uint8_t RETRACE_FAR* frameMemory();
// 4000 bytes at segment 0xB800: the 80 x 25 text cells, character then attribute.
uint8_t RETRACE_FAR* textMemory();

uint8_t portIn8(uint16_t port);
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

// INT 10h function 00h.
void biosSetVideoMode(uint8_t mode);
// INT 10h function 10h subfunctions 12h and 17h: count entries of three bytes from first on.
void biosSetDacBlock(uint16_t first, uint16_t count, const uint8_t RETRACE_FAR* table);
void biosReadDacBlock(uint16_t first, uint16_t count, uint8_t RETRACE_FAR* table);
// INT 16h functions 01h and 00h.
bool biosKeystrokeWaiting();
void biosTakeKeystroke();
// INT 21h function 09h: the text up to, not including, its first '$'.
void dosWriteString(const uint8_t RETRACE_FAR* text);
// INT 21h function 4Ch: ends the process; it does not return.
[[noreturn]] void dosExit(uint8_t returnCode);
