# Small DOS programs of our own for the DOSBox tests and measurements, each a .COM file
# assembled from tests/dos with the DOS player's clang and lld.
set(RETRACE_DOS_TEST_PROGRAMS)
function(retrace_dos_program name source)
  set(program ${CMAKE_BINARY_DIR}/dos/${name}.COM)
  set(object ${CMAKE_BINARY_DIR}/dos/${name}.o)
  add_custom_command(OUTPUT ${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
    COMMAND ${RETRACE_DOS_CLANGXX} -m16 -c ${CMAKE_SOURCE_DIR}/tests/dos/${source} -o ${object}
    COMMAND ${RETRACE_DOS_LINKER} -m elf_i386 -Ttext=0x100 -e start --oformat=binary -o ${program} ${object}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/dos/${source} ${CMAKE_SOURCE_DIR}/tests/dos/timer_counter.inc
    COMMENT "Assembling ${name}.COM"
    VERBATIM)
  set(RETRACE_DOS_TEST_PROGRAMS ${RETRACE_DOS_TEST_PROGRAMS} ${program} PARENT_SCOPE)
endfunction()
retrace_dos_program(DACTIME dac_timing.S)
retrace_dos_program(CYCTIME cycle_timing.S)
retrace_dos_program(DACPHASE dac_phase.S)
retrace_dos_program(FRAMELAG frame_lag.S)
retrace_dos_program(READY ready_mark.S)
retrace_dos_program(WAITKEY wait_key.S)
retrace_dos_program(CHARS all_characters.S)
add_custom_target(dos_test_programs ALL DEPENDS ${RETRACE_DOS_TEST_PROGRAMS})
add_dependencies(retrace_tests dos_test_programs)
target_compile_definitions(retrace_tests PRIVATE RETRACE_DOS_PROGRAMS="${CMAKE_BINARY_DIR}/dos"
  RETRACE_DOSBOX_RUN="${CMAKE_SOURCE_DIR}/tests/dos/dosbox_run.sh")
