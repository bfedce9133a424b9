# The x86 runner for tests: the show executable's own code on Unicorn. Where the library is
# missing the runner says so and the tests that need it skip.
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(UNICORN IMPORTED_TARGET unicorn)
endif()
if(UNICORN_FOUND)
  add_library(retrace_runner STATIC ${CMAKE_SOURCE_DIR}/src/runner/dos_runner.cpp)
  target_link_libraries(retrace_runner PUBLIC retrace_host PRIVATE PkgConfig::UNICORN)
else()
  message(WARNING "libunicorn-dev not found: the tests that run the DOS player on an x86 emulator skip")
  add_library(retrace_runner STATIC ${CMAKE_SOURCE_DIR}/src/runner/runner_unavailable.cpp)
  target_link_libraries(retrace_runner PUBLIC retrace_host)
endif()
target_link_libraries(retrace_tests PRIVATE retrace_runner)
target_link_libraries(retrace_bench PRIVATE retrace_runner)
add_dependencies(retrace_tests dos_screen_dump)
target_compile_definitions(retrace_tests PRIVATE RETRACE_DOS_SCREEN_DUMP="${RETRACE_DOS_SCREEN_DUMP}"
  RETRACE_DOSBOX_SMOKE="${CMAKE_SOURCE_DIR}/tests/dos/dosbox_smoke.sh")
