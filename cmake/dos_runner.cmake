# The x86 runner for tests: the show executable's own code on Unicorn, its accesses checked
# with the Capstone decoder. Where the library is
# missing the runner says so and the tests that need it skip.
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(UNICORN IMPORTED_TARGET unicorn)
  pkg_check_modules(CAPSTONE IMPORTED_TARGET capstone)
endif()
if(UNICORN_FOUND AND CAPSTONE_FOUND)
  file(GLOB RETRACE_RUNNER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/runner/*.cpp)
  list(REMOVE_ITEM RETRACE_RUNNER_SOURCES ${CMAKE_SOURCE_DIR}/src/runner/runner_unavailable.cpp)
  add_library(retrace_runner STATIC ${RETRACE_RUNNER_SOURCES})
  target_link_libraries(retrace_runner PUBLIC retrace_host PRIVATE PkgConfig::UNICORN PkgConfig::CAPSTONE)
else()
  message(WARNING "libunicorn-dev or libcapstone-dev not found: the tests that run the DOS player on an x86 emulator skip")
  add_library(retrace_runner STATIC ${CMAKE_SOURCE_DIR}/src/runner/runner_unavailable.cpp)
  target_link_libraries(retrace_runner PUBLIC retrace_host)
endif()
target_link_libraries(retrace_tests PRIVATE retrace_runner)
target_link_libraries(retrace_bench PRIVATE retrace_runner)
add_dependencies(retrace_bench dos_player_map)
target_compile_definitions(retrace_bench PRIVATE RETRACE_DOS_PLAYER_MAP="${RETRACE_DOS_PLAYER_MAP}")
add_dependencies(retrace_tests dos_screen_dump)
target_compile_definitions(retrace_tests PRIVATE RETRACE_DOS_SCREEN_DUMP="${RETRACE_DOS_SCREEN_DUMP}"
  RETRACE_DOSBOX_SMOKE="${CMAKE_SOURCE_DIR}/tests/dos/dosbox_smoke.sh")

# The player's code holds nothing that a virtual-8086 task refuses.
find_program(RETRACE_OBJDUMP NAMES objdump)
if(RETRACE_OBJDUMP)
  add_test(NAME DosPlayer.HoldsNoProtectedModeInstruction
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/dos/no_protected_mode.sh ${RETRACE_DOS_PLAYER_ELF})
endif()

# A header change rebuilds the DOS player, so no show file carries a stale one.
if(CMAKE_GENERATOR MATCHES "Ninja")
  add_test(NAME DosPlayer.RebuildsWhenAHeaderChanges
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/dos/header_dependencies.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(DosPlayer.RebuildsWhenAHeaderChanges PROPERTIES SKIP_RETURN_CODE 77)
endif()

# What DOSBox shows against the model's runs, retrace by retrace; skips without DOSBox. Its
# eight comparisons each run DOSBox in real time beside a model's run, which the sanitizers
# slow several times on a machine of two cores: hence the long time-out.
add_test(NAME DosBox.ModelAgreesWithCaptureRetraceByRetrace
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_cpu_agreement.sh ${CMAKE_BINARY_DIR})
set_tests_properties(DosBox.ModelAgreesWithCaptureRetraceByRetrace PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1500)

# The music DOSBox catches of a show, its OPL capture and its sound, against the show's own;
# skips without DOSBox.
add_test(NAME DosBox.MusicAgreesWithCaptureWriteForWrite
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_music_agreement.sh ${CMAKE_BINARY_DIR})
set_tests_properties(DosBox.MusicAgreesWithCaptureWriteForWrite PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
