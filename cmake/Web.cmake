# The WebAssembly build (emcmake cmake): the same layers compiled by
# Emscripten, the program linked as a web page, the unit tests of the portable
# code run under node. Neither SDL2, libpng nor threads are there: the page is
# the device, the console writes its PNG files itself, and everything runs on
# the page's one thread. Emscripten's own ports of those libraries are not
# used (they would be fetched from the network at build time).

foreach(missing PNG::PNG SDL2::SDL2 Threads::Threads)
  add_library(${missing} INTERFACE IMPORTED)
endforeach()

# FFTW for the simulated shadows: Debian's source package compiled with
# emscripten by scripts/web-fftw into fftw/ of the build tree, once.
set(LUMARET_WEB_FFTW "${CMAKE_BINARY_DIR}/fftw" CACHE PATH "FFTW built for the web (scripts/web-fftw)")
if(NOT EXISTS "${LUMARET_WEB_FFTW}/lib/libfftw3.a")
  message(FATAL_ERROR "FFTW for the web build is missing: run scripts/web-fftw ${CMAKE_BINARY_DIR}")
endif()
add_library(lumaret_fftw STATIC IMPORTED)
set_target_properties(lumaret_fftw PROPERTIES
  IMPORTED_LOCATION "${LUMARET_WEB_FFTW}/lib/libfftw3.a"
  INTERFACE_INCLUDE_DIRECTORIES "${LUMARET_WEB_FFTW}/include")

# The layers' sources that need what the web build lacks, and those that only
# the web build has.
set(LUMARET_NATIVE_ONLY_SOURCES "/src/console/(Png(Image|Library)|ZlibLibrary)\\.cpp$|/src/console/devices/(Window|Terminal)[A-Za-z]*\\.cpp$|/src/base/LateLibrary\\.cpp$|/src/shadows/FftwLibrary\\.cpp$")

# C++ exceptions are off by default in Emscripten; the program's control flow
# is built on them. Asyncify lets a key wait sleep across them.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# GoogleTest from the sources Debian's libgtest-dev installs.
set(LUMARET_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian package libgtest-dev)")
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${LUMARET_GTEST_SOURCE}" googletest EXCLUDE_FROM_ALL)  # also defines GTest::gtest

# The font generator runs at build time under node, with the real file system.
set(LUMARET_WEB_TOOL_LINK_OPTIONS -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1)

# The page: index.html, page.js, lumaret.js and lumaret.wasm in web/ of the
# build directory, the sample tests of daten/ built in.
function(lumaret_web_page target)
  set(page "${CMAKE_BINARY_DIR}/web")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${page}" SUFFIX ".js")
  set(samples ${LUMARET_SAMPLES})
  set(embedded)
  foreach(sample IN LISTS samples)
    get_filename_component(sample_name "${sample}" NAME)
    list(APPEND embedded "SHELL:--embed-file ${sample}@/lumaret-samples/${sample_name}")
  endforeach()
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sEXIT_RUNTIME=1
    -sFORCE_FILESYSTEM=1 -lidbfs.js
    "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
    "-sEXPORTED_RUNTIME_METHODS=FS,IDBFS,stringToUTF8,lengthBytesUTF8,UTF8ToString,addRunDependency,removeRunDependency"
    ${embedded})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${samples})
  set(copies)
  foreach(file index.html page.js sw.js manifest.webmanifest)
    add_custom_command(OUTPUT "${page}/${file}"
      COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/web/${file}" "${page}/${file}"
      DEPENDS "${CMAKE_SOURCE_DIR}/web/${file}")
    list(APPEND copies "${page}/${file}")
  endforeach()
  # The icon of the desktop entry is the page's and the installed app's.
  add_custom_command(OUTPUT "${page}/icon.svg"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/dist/org.lumaret.lumaret.svg" "${page}/icon.svg"
    DEPENDS "${CMAKE_SOURCE_DIR}/dist/org.lumaret.lumaret.svg")
  list(APPEND copies "${page}/icon.svg")
  # The same icon as PNG for the manifest and home screens that take no SVG,
  # drawn from it by rsvg-convert (librsvg2-bin).
  find_program(LUMARET_RSVG_CONVERT rsvg-convert)
  if(NOT LUMARET_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) is missing: run scripts/setup")
  endif()
  foreach(size 192 512)
    add_custom_command(OUTPUT "${page}/icon-${size}.png"
      COMMAND "${LUMARET_RSVG_CONVERT}" --width ${size} --height ${size} --format png
              --output "${page}/icon-${size}.png" "${CMAKE_SOURCE_DIR}/dist/org.lumaret.lumaret.svg"
      DEPENDS "${CMAKE_SOURCE_DIR}/dist/org.lumaret.lumaret.svg")
    list(APPEND copies "${page}/icon-${size}.png")
  endforeach()
  add_custom_target(${target}_page_files ALL DEPENDS ${copies})

  # The whole page in one file, lumaret.html beside web/ (for a USB stick, an
  # e-mail, a computer without a server).
  find_program(LUMARET_NODE node REQUIRED)
  set(single "${CMAKE_BINARY_DIR}/lumaret.html")
  add_custom_command(OUTPUT "${single}"
    COMMAND "${LUMARET_NODE}" "${CMAKE_SOURCE_DIR}/web/make-single-file.mjs" "${page}" "${single}"
    DEPENDS ${target} ${copies} "${CMAKE_SOURCE_DIR}/web/make-single-file.mjs"
    COMMENT "Writing the page in one file, lumaret.html")
  add_custom_target(${target}_single_file ALL DEPENDS "${single}")
endfunction()
