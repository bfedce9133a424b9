# The DOS player: the core and the DOS machine services built for 16-bit real mode with
# clang, linked into one flat segment by dos_player.ld, and embedded into retrace so that
# every show file it writes carries it.
find_program(RETRACE_DOS_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(RETRACE_DOS_LINKER NAMES ld.lld ld.lld-14 REQUIRED)

# The flags of the freestanding check, optimised, without the code and tables no DOS
# program uses, and in one section per function so that the linker drops what is unused.
set(RETRACE_DOS_FLAGS ${RETRACE_FREESTANDING_FLAGS} -O2 -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables
    -fno-unwind-tables -ffunction-sections -fdata-sections)
file(GLOB RETRACE_DOS_MACHINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/machine/dos/*.cpp)
set(RETRACE_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/src/machine/dos/dos_player.ld)

# Each object's headers come from the compiler's depfile: every generator honours DEPFILE,
# where IMPLICIT_DEPENDS is read by the Makefile generators alone and a Ninja build would
# keep a stale player after a header change.
set(RETRACE_DOS_OBJECTS)
foreach(source ${RETRACE_CORE_SOURCES} ${RETRACE_DOS_MACHINE_SOURCES})
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" name ${name})
  set(object ${CMAKE_BINARY_DIR}/dos/${name}.o)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
    COMMAND ${RETRACE_DOS_CLANGXX} ${RETRACE_DOS_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${name} for the DOS player"
    VERBATIM)
  list(APPEND RETRACE_DOS_OBJECTS ${object})
endforeach()

set(RETRACE_DOS_PLAYER_ELF ${CMAKE_BINARY_DIR}/dos/player.elf)
set(RETRACE_DOS_PLAYER ${CMAKE_BINARY_DIR}/dos/player.bin)
add_custom_command(OUTPUT ${RETRACE_DOS_PLAYER} ${RETRACE_DOS_PLAYER_ELF}
  COMMAND ${RETRACE_DOS_LINKER} -m elf_i386 -T ${RETRACE_DOS_LINKER_SCRIPT} --gc-sections -o ${RETRACE_DOS_PLAYER_ELF}
          ${RETRACE_DOS_OBJECTS}
  COMMAND ${RETRACE_DOS_LINKER} -m elf_i386 -T ${RETRACE_DOS_LINKER_SCRIPT} --gc-sections --oformat=binary
          -o ${RETRACE_DOS_PLAYER} ${RETRACE_DOS_OBJECTS}
  DEPENDS ${RETRACE_DOS_OBJECTS} ${RETRACE_DOS_LINKER_SCRIPT}
  COMMENT "Linking the DOS player"
  VERBATIM)

# The player's symbols by address, for the benchmark that counts its work by function.
find_program(RETRACE_NM NAMES nm llvm-nm REQUIRED)
set(RETRACE_DOS_PLAYER_MAP ${CMAKE_BINARY_DIR}/dos/player.map)
add_custom_command(OUTPUT ${RETRACE_DOS_PLAYER_MAP}
  COMMAND sh -c "${RETRACE_NM} --numeric-sort --defined-only ${RETRACE_DOS_PLAYER_ELF} > ${RETRACE_DOS_PLAYER_MAP}"
  DEPENDS ${RETRACE_DOS_PLAYER_ELF}
  COMMENT "Listing the DOS player's symbols"
  VERBATIM)
add_custom_target(dos_player_map ALL DEPENDS ${RETRACE_DOS_PLAYER_MAP})

set(RETRACE_DOS_PLAYER_SOURCE ${CMAKE_BINARY_DIR}/generated/dos_player_data.cpp)
add_custom_command(
  OUTPUT ${RETRACE_DOS_PLAYER_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${RETRACE_DOS_PLAYER} -DOUTPUT=${RETRACE_DOS_PLAYER_SOURCE}
          -DSYMBOL=retraceDosPlayer -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
  DEPENDS ${RETRACE_DOS_PLAYER} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
  COMMENT "Embedding the DOS player")

# SCREEN.COM, a DOS tool for the DOSBox test: it dumps the text screen to a file.
set(RETRACE_DOS_SCREEN_DUMP ${CMAKE_BINARY_DIR}/dos/SCREEN.COM)
add_custom_command(OUTPUT ${RETRACE_DOS_SCREEN_DUMP}
  COMMAND ${RETRACE_DOS_CLANGXX} -m16 -c ${CMAKE_SOURCE_DIR}/tests/dos/screen_dump.S -o ${CMAKE_BINARY_DIR}/dos/screen_dump.o
  COMMAND ${RETRACE_DOS_LINKER} -m elf_i386 -Ttext=0x100 -e start --oformat=binary -o ${RETRACE_DOS_SCREEN_DUMP}
          ${CMAKE_BINARY_DIR}/dos/screen_dump.o
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/dos/screen_dump.S
  COMMENT "Assembling SCREEN.COM"
  VERBATIM)
add_custom_target(dos_screen_dump ALL DEPENDS ${RETRACE_DOS_SCREEN_DUMP})
