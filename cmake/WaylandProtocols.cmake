# The Wayland protocols' descriptions, as Debian ships them (in librust-wayland-protocols-dev), and
# the C glue wayland-scanner makes of them at build time: the library wayland_glue.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
file(GLOB WAYLAND_PROTOCOL_DIRS LIST_DIRECTORIES true /usr/share/cargo/registry/wayland-protocols-*)
find_path(WAYLAND_PROTOCOLS_DIR wlr-protocols/unstable/wlr-screencopy-unstable-v1.xml
          PATHS ${WAYLAND_PROTOCOL_DIRS} NO_DEFAULT_PATH REQUIRED)

set(WAYLAND_GLUE_DIR ${CMAKE_BINARY_DIR}/wayland-glue)
file(MAKE_DIRECTORY ${WAYLAND_GLUE_DIR})
set(WAYLAND_GLUE_SOURCES)
# The program's (screencopy, the outputs' logical places) and the tests' tools' (a window of known
# colours, a pointer of their own).
foreach(xml wlr-protocols/unstable/wlr-screencopy-unstable-v1.xml
            protocols/unstable/xdg-output/xdg-output-unstable-v1.xml
            wlr-protocols/unstable/wlr-virtual-pointer-unstable-v1.xml
            protocols/stable/xdg-shell/xdg-shell.xml)
  get_filename_component(name ${xml} NAME_WE)
  set(in ${WAYLAND_PROTOCOLS_DIR}/${xml})
  set(header ${WAYLAND_GLUE_DIR}/${name}-client-protocol.h)
  set(code ${WAYLAND_GLUE_DIR}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} COMMAND ${WAYLAND_SCANNER} client-header ${in} ${header} DEPENDS ${in} VERBATIM)
  add_custom_command(OUTPUT ${code} COMMAND ${WAYLAND_SCANNER} private-code ${in} ${code} DEPENDS ${in} VERBATIM)
  list(APPEND WAYLAND_GLUE_SOURCES ${header} ${code})
endforeach()
add_library(wayland_glue STATIC ${WAYLAND_GLUE_SOURCES})
target_include_directories(wayland_glue PUBLIC ${WAYLAND_GLUE_DIR})
target_link_libraries(wayland_glue PUBLIC PkgConfig::WAYLAND_CLIENT)
