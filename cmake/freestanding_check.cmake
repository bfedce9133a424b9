# The core must build as 16-bit freestanding code: no library headers, no exceptions, no
# RTTI. Every core source is compiled that way on each build, so a host-only habit in the
# core fails the build at once. With RETRACE_DOS, RETRACE_FAR is a segment-register address
# space, as in the DOS build, so a pointer into the blocks that lacks it fails too.
find_program(RETRACE_CLANGXX NAMES clang++ clang++-14)
if(RETRACE_CLANGXX)
  set(RETRACE_FREESTANDING_FLAGS -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti
      -nostdlibinc -fno-threadsafe-statics -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/src -DRETRACE_DOS)
  set(stamps)
  foreach(source ${RETRACE_CORE_SOURCES})
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" name ${name})
    set(stamp ${CMAKE_BINARY_DIR}/freestanding/${name}.o)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/freestanding
      COMMAND ${RETRACE_CLANGXX} ${RETRACE_FREESTANDING_FLAGS} -c ${source} -o ${stamp}
      DEPENDS ${source}
      IMPLICIT_DEPENDS CXX ${source}
      COMMENT "Checking ${name} builds freestanding for 16-bit real mode"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(core_freestanding ALL DEPENDS ${stamps})
else()
  message(WARNING "clang++ not found: the core's freestanding 16-bit check is skipped")
endif()
