# The window device is a module of its own, lumaret-window.so, which the
# program loads only when a window opens (console/devices/WindowModule.cpp):
# SDL and what it pulls in stay out of the program's start and out of the
# terminal, headless and batch paths, which run where SDL is not installed.
# In the build tree the module lies beside the program; installed, in
# LUMARET_MODULE_DIR, which the loader finds relative to the program.
include(GNUInstallDirs)
set(LUMARET_MODULE_DIR "${CMAKE_INSTALL_LIBEXECDIR}/lumaret")
file(RELATIVE_PATH module_from_program "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${LUMARET_MODULE_DIR}")
set_property(SOURCE "${CMAKE_SOURCE_DIR}/src/console/devices/WindowModule.cpp" APPEND PROPERTY
             COMPILE_DEFINITIONS "LUMARET_WINDOW_MODULE_DIRECTORY=\"${module_from_program}\"")

# The layer (key translation and geometry are tested from it) and the module
# made of the same objects, which therefore are position independent, as is
# the console code the module links. No semantic interposition: the program's
# own calls stay as direct and inlinable as without PIC.
lumaret_layer(lumaret_window console/window LINK lumaret_console SDL2::SDL2)
foreach(layer lumaret_base lumaret_console lumaret_window)
  set_target_properties(${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${layer} PRIVATE -fno-semantic-interposition)
endforeach()

add_library(lumaret_window_module MODULE $<TARGET_OBJECTS:lumaret_window>)
target_link_libraries(lumaret_window_module PRIVATE lumaret_console SDL2::SDL2)
# Only the entry point is exported; the module's copy of the console code
# stays its own.
set_target_properties(lumaret_window_module PROPERTIES
  PREFIX "" OUTPUT_NAME "lumaret-window"
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/window-module.map")
target_link_options(lumaret_window_module PRIVATE
                    "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/window-module.map")
# Every symbol resolved at link time, except under the sanitizers, whose
# runtime the program brings.
if(NOT LUMARET_SANITIZE)
  target_link_options(lumaret_window_module PRIVATE "LINKER:--no-undefined")
endif()
