# The show page's template: the core, the virtual PC and the page's player compiled to
# WebAssembly by emscripten, put together with the page (src/web/page) by node, and built
# into retrace so that writing a page needs no emscripten. Without emscripten the template
# is empty, and retrace says so when asked for a page.
option(RETRACE_WEB_PLAYER "Build the show page's player when emscripten is there" ON)
if(RETRACE_WEB_PLAYER)
  find_program(RETRACE_EMXX em++)
  find_program(RETRACE_NODE node)
endif()
set(RETRACE_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(RETRACE_WEB_PAGE_SOURCE ${CMAKE_SOURCE_DIR}/src/web/page)
set(RETRACE_WEB_TEMPLATE ${RETRACE_WEB_DIR}/show_page_template.html)

if(RETRACE_WEB_PLAYER AND RETRACE_EMXX AND RETRACE_NODE)
  # Debian's emscripten finds its node modules only through NODE_PATH.
  set(RETRACE_EM_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  set(RETRACE_WEB_FLAGS -std=c++20 -O2 -msimd128 -DNDEBUG -I${CMAKE_SOURCE_DIR}/src -Wall -Wextra -Wno-missing-field-initializers)
  file(GLOB RETRACE_WEB_SOURCES CONFIGURE_DEPENDS src/pc/*.cpp src/pc/vga/*.cpp src/machine/host/*.cpp)
  list(APPEND RETRACE_WEB_SOURCES ${RETRACE_CORE_SOURCES} ${CMAKE_SOURCE_DIR}/src/frontend/key_delivery.cpp
       ${CMAKE_SOURCE_DIR}/src/display/frame.cpp ${CMAKE_SOURCE_DIR}/src/display/presentation_schedule.cpp
       ${RETRACE_WEB_PAGE_SOURCE}/page_player.cpp ${RETRACE_WEB_PAGE_SOURCE}/page_music.cpp)
  # The synthesizer runs in the page's AudioWorklet, which has no player: a module of its
  # own, without imports.
  file(GLOB RETRACE_WEB_SYNTH_SOURCES CONFIGURE_DEPENDS src/synth/*.cpp)
  list(APPEND RETRACE_WEB_SYNTH_SOURCES ${RETRACE_WEB_PAGE_SOURCE}/synth_module.cpp)
  set(RETRACE_WEB_OBJECTS)
  set(RETRACE_WEB_SYNTH_OBJECTS)
  foreach(source ${RETRACE_WEB_SOURCES} ${RETRACE_FONT_SOURCE} ${RETRACE_WEB_SYNTH_SOURCES})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REGEX REPLACE "^\\.\\./" "" relative "${relative}")
    set(object ${RETRACE_WEB_DIR}/objects/${relative}.o)
    get_filename_component(objectDir ${object} DIRECTORY)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objectDir}
      COMMAND ${RETRACE_EM_ENV} ${RETRACE_EMXX} ${RETRACE_WEB_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "emscripten: ${relative}")
    if(source IN_LIST RETRACE_WEB_SYNTH_SOURCES)
      list(APPEND RETRACE_WEB_SYNTH_OBJECTS ${object})
    else()
      list(APPEND RETRACE_WEB_OBJECTS ${object})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${RETRACE_WEB_DIR}/synth.wasm
    COMMAND ${RETRACE_EM_ENV} ${RETRACE_EMXX} -O2 --no-entry -sSTANDALONE_WASM -sTOTAL_STACK=65536
            -sINITIAL_MEMORY=262144 ${RETRACE_WEB_SYNTH_OBJECTS} -o ${RETRACE_WEB_DIR}/synth.wasm
    DEPENDS ${RETRACE_WEB_SYNTH_OBJECTS}
    COMMENT "emscripten: linking the page's synthesizer")

  # Asyncify lets the run suspend at a retrace that is not yet due and resume at a later
  # animation frame (see page_player.cpp); its saved stack needs a few kilobytes.
  set(RETRACE_WEB_LINK_FLAGS -O2
    -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=[\"retraceSuspendRun\",\"retraceLeaveRun\"]" -sASYNCIFY_STACK_SIZE=65536
    --js-library ${RETRACE_WEB_PAGE_SOURCE}/page_library.js
    -sMODULARIZE=1 -sEXPORT_NAME=createRetracePlayer -sENVIRONMENT=web -sFILESYSTEM=0
    -sALLOW_MEMORY_GROWTH=1 "-sEXPORTED_RUNTIME_METHODS=[\"HEAPU8\"]")
  add_custom_command(OUTPUT ${RETRACE_WEB_DIR}/player.js ${RETRACE_WEB_DIR}/player.wasm
    COMMAND ${RETRACE_EM_ENV} ${RETRACE_EMXX} ${RETRACE_WEB_LINK_FLAGS} ${RETRACE_WEB_OBJECTS}
            -o ${RETRACE_WEB_DIR}/player.js
    DEPENDS ${RETRACE_WEB_OBJECTS} ${RETRACE_WEB_PAGE_SOURCE}/page_library.js
    COMMENT "emscripten: linking the page's player")
  # The page's script keys, lays out and paces the show by the display layer's own tables,
  # which a host program writes out for it.
  add_executable(make_display_rules ${RETRACE_WEB_PAGE_SOURCE}/make_display_rules.cpp
                 ${CMAKE_SOURCE_DIR}/src/display/display_rules_json.cpp ${CMAKE_SOURCE_DIR}/src/display/frame_geometry.cpp)
  target_include_directories(make_display_rules PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set(RETRACE_DISPLAY_RULES ${RETRACE_WEB_DIR}/display_rules.json)
  add_custom_command(OUTPUT ${RETRACE_DISPLAY_RULES}
    COMMAND make_display_rules ${RETRACE_DISPLAY_RULES}
    DEPENDS make_display_rules
    COMMENT "Writing the display layer's rules for the show page")
  add_custom_command(OUTPUT ${RETRACE_WEB_TEMPLATE}
    COMMAND ${RETRACE_NODE} ${RETRACE_WEB_PAGE_SOURCE}/make_template.js ${RETRACE_WEB_PAGE_SOURCE}/page.html
            ${RETRACE_WEB_DIR}/player.js ${RETRACE_WEB_DIR}/player.wasm ${RETRACE_WEB_PAGE_SOURCE}/page_ui.js
            ${RETRACE_DISPLAY_RULES} ${RETRACE_WEB_DIR}/synth.wasm ${RETRACE_WEB_PAGE_SOURCE}/page_audio_worklet.js
            ${RETRACE_WEB_PAGE_SOURCE}/page_audio.js ${RETRACE_WEB_TEMPLATE} ${RETRACE_WEB_PAGE_SOURCE}/page_controls.js
    DEPENDS ${RETRACE_WEB_DIR}/player.js ${RETRACE_WEB_DIR}/player.wasm ${RETRACE_WEB_PAGE_SOURCE}/page.html
            ${RETRACE_WEB_PAGE_SOURCE}/page_ui.js ${RETRACE_WEB_PAGE_SOURCE}/make_template.js ${RETRACE_DISPLAY_RULES}
            ${RETRACE_WEB_DIR}/synth.wasm ${RETRACE_WEB_PAGE_SOURCE}/page_audio_worklet.js
            ${RETRACE_WEB_PAGE_SOURCE}/page_audio.js ${RETRACE_WEB_PAGE_SOURCE}/page_controls.js
    COMMENT "Putting the show page's template together")
else()
  if(RETRACE_WEB_PLAYER)
    # Said on stderr, which `make` shows: the show page's tests are skipped for it.
    message(WARNING "emscripten (em++) or node not found: retrace is built without the show page's player, "
                    "`retrace export` cannot write web pages and their tests are skipped; install emscripten "
                    "(scripts/packages.txt)")
  else()
    message(STATUS "RETRACE_WEB_PLAYER is off: retrace is built without the show page's player")
  endif()
  file(MAKE_DIRECTORY ${RETRACE_WEB_DIR})
  file(WRITE ${RETRACE_WEB_TEMPLATE} "")
endif()

set(RETRACE_WEB_TEMPLATE_SOURCE ${CMAKE_BINARY_DIR}/generated/show_page_template.cpp)
add_custom_command(
  OUTPUT ${RETRACE_WEB_TEMPLATE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${RETRACE_WEB_TEMPLATE} -DOUTPUT=${RETRACE_WEB_TEMPLATE_SOURCE}
          -DSYMBOL=retraceShowPageTemplate -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
  DEPENDS ${RETRACE_WEB_TEMPLATE} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
  COMMENT "Embedding the show page's template")
