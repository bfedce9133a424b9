# The core must build as 16-bit freestanding code: no library headers, no exceptions, no
# RTTI. The DOS player (dos_player.cmake) compiles every core source with these flags on each
# build, warnings as errors, so a host-only habit in the core fails the build at once. With
# RETRACE_DOS, RETRACE_FAR is a segment-register address space, as in the DOS build, so a
# pointer into the blocks that lacks it fails too.
set(RETRACE_FREESTANDING_FLAGS -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
    -nostdlibinc -fno-threadsafe-statics -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/src -DRETRACE_DOS)
