// The DOS player's entry point. DOS enters with CS:IP and SS:SP from the MZ header, which
// point into the player's own segment, and DS = ES = the program segment prefix. Start-up
// checks the processor, clears the variables, works out the segments of the show's blocks
// from where the load image lies, loads FS with the ShowData paragraph and runs the show.
//
// Every block is reached through a segment register loaded in real mode, with an offset
// below 64 KB: no descriptor table, no switch of mode, so the same file runs in real mode
// and in a virtual-8086 task under a memory manager. The compiled code uses 32-bit
// registers and FS and GS, so it needs a 386 or later; on anything older it says so.
#include "machine/dos/dos_segments.h"
#include "machine/dos/player_layout.h"
#include "show/show_data.h"
#include "show/show_sequence.h"

extern "C" {
uint16_t retracePlayerSegment;
uint16_t retraceShowDataSegment;
uint16_t retraceFontSheetSegment;
uint16_t retracePictureBlockSegment;
}

// The paragraphs of the blocks in the load image, as the assembly below adds them.
static_assert(fontSheetImageOffset >> 4 == 0x0077);
static_assert(showDataImageOffset >> 4 == 0x1017 && (showDataImageOffset & 0x0F) == 0);
static_assert(pictureBlockImageOffset >> 4 == 0x1EB9 && (pictureBlockImageOffset & 0x0F) == 0);

extern "C" [[noreturn]] void retraceRunShow() {
    runShow();
    __builtin_unreachable();
}

asm(R"(
    .section .playerHeader,"aw",@progbits
    .long 0x4C505452
    .word playerEntry
    .word playerWritableStart
    .word playerFileEnd
    .word playerStackTop
    .word playerStackBottom
    .globl playerMusicParagraphs
playerMusicParagraphs:
    .word 0

    .section .data.startup,"aw",@progbits
needs386Message:
    .ascii "This show needs a 386 or later.\r\n$"

    .section .text.playerEntry,"ax",@progbits
    .globl playerEntry
playerEntry:
    movw %ds, %bx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es

    # Only 8086 instructions until the processor is known: an 8086 takes the 0Fh of a 386
    # instruction for pop cs. An 8086 keeps FLAGS bits 12-15 set, a 286 in real mode keeps
    # them clear; a 386 lets a program change them.
    pushfw
    popw %cx
    movw %cx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je notSupported
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jz notSupported
    movzwl %sp, %esp

    cld
    movw $playerBssStart, %di
    movw $playerBssEnd, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    movw %cs, retracePlayerSegment
    # The load image starts at the paragraph after the 256-byte program segment prefix.
    addw $0x10, %bx
    leaw 0x0077(%bx), %ax
    movw %ax, retraceFontSheetSegment
    leaw 0x1EB9(%bx), %ax
    movw %ax, retracePictureBlockSegment
    leaw 0x1017(%bx), %ax
    movw %ax, retraceShowDataSegment
    movw %ax, %fs
    xorl %ebp, %ebp
    calll retraceRunShow

notSupported:
    movw $needs386Message, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
)");
