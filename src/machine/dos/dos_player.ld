/* The DOS player as one flat segment: the header the show writer reads, code, constant
   data, variables, then the uncleared variables and the two stacks, which the file does
   not carry. Offsets count from the segment's base. */
ENTRY(playerEntry)
SECTIONS
{
    . = 0;
    .playerHeader : { KEEP(*(.playerHeader)) }
    .text : { *(.text.playerEntry) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    . = ALIGN(16);
    playerWritableStart = .;
    .data : { *(.data .data.*) }
    playerFileEnd = .;
    .bss (NOLOAD) : {
        playerBssStart = .;
        *(.bss .bss.* COMMON)
        playerBssEnd = .;
    }
    /* Scratch that the code fills before it reads it: start-up leaves it as DOS handed it
       over rather than spend a store a byte on it. The variables each frame writes live
       here too, on pages of their own: an emulator that translates code watches the pages
       that hold code for writes. */
    . = ALIGN(4096);
    .noinit (NOLOAD) : { *(.noinit .noinit.*) }
    . = ALIGN(16);
    playerStackBottom = .;
    . += 0x1000;
    playerStackTop = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
