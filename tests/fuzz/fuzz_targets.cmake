# The fuzz targets: libFuzzer programs, one per kind of input a user hands retrace. Built by
# the fuzz preset, with clang, every source instrumented for coverage and under the address
# and undefined-behaviour sanitizers. scripts/fuzz.sh runs them.
set(RETRACE_FUZZ_TARGETS fuzz_show_run fuzz_image fuzz_project fuzz_markup fuzz_end_screen fuzz_press fuzz_music)
foreach(target ${RETRACE_FUZZ_TARGETS})
  add_executable(${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/${target}.cpp)
  target_link_libraries(${target} PRIVATE retrace_host)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
target_sources(fuzz_press PRIVATE ${CMAKE_SOURCE_DIR}/src/app/key_names.cpp)
target_include_directories(fuzz_press PRIVATE ${CMAKE_SOURCE_DIR}/src/app)
add_custom_target(fuzz_targets DEPENDS ${RETRACE_FUZZ_TARGETS})
# Composing the scan-out image of every retrace is most of a show run's time and none of its
# decisions: left without coverage and sanitizers, a run takes a fraction of the time.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/pc/vga/compose_image.cpp TARGET_DIRECTORY retrace_host
  PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp,inline-8bit-counters,pc-table;-fno-sanitize=address,undefined")
