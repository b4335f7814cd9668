# The 32-bit Windows program: the system's own windows, screen and registry, no Qt. Included from the
# top-level CMakeLists.txt when cross-building with cmake/i686-w64-mingw32.cmake.
enable_language(RC)

# Version numbers for the resources; a missing part is 0.
foreach(part MINOR PATCH)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(SWATCHLY_VERSION_${part} 0)
  else()
    set(SWATCHLY_VERSION_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/SwatchlyVersion.h.in ${GENERATED_INCLUDE_DIR}/SwatchlyVersion.h @ONLY)

file(GLOB TOOLKIT_WIN32_SOURCES CONFIGURE_DEPENDS toolkit/win32/*.cpp toolkit/win32/*.h)
add_library(toolkit_win32 STATIC ${TOOLKIT_WIN32_SOURCES})
target_include_directories(toolkit_win32 PRIVATE ${CMAKE_SOURCE_DIR})
swatchly_check_supplies(toolkit_win32 toolkit/win32)
# Windows 7 and newer; later calls are looked up at run time.
target_compile_definitions(toolkit_win32 PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
# comdlg32: the save dialog; oleacc, ole32 and oleaut32: what a screen reader asks of the window
# (MSAA). All parts of Windows.
target_link_libraries(toolkit_win32 PUBLIC toolkit_core user32 gdi32 advapi32 comctl32 comdlg32 oleacc ole32
  oleaut32)

set(SWATCHLY_RESOURCE_FILES
  resources/swatchly.ico resources/hand.cur resources/skin_expanded.bmp resources/skin_compact.bmp
  resources/about.bmp resources/swatchly.manifest resources/Pictures.h)
list(TRANSFORM SWATCHLY_RESOURCE_FILES PREPEND ${CMAKE_SOURCE_DIR}/)
set_source_files_properties(resources/swatchly.rc PROPERTIES
  OBJECT_DEPENDS "${SWATCHLY_RESOURCE_FILES};${GENERATED_INCLUDE_DIR}/SwatchlyVersion.h;${GENERATED_INCLUDE_DIR}/SwatchlyIdentity.h")

add_executable(swatchly WIN32 app/main.cpp resources/swatchly.rc)
target_include_directories(swatchly PRIVATE ${GENERATED_INCLUDE_DIR} ${CMAKE_SOURCE_DIR}/resources)
target_link_libraries(swatchly PRIVATE swatchly_program toolkit_win32)
# What is shipped carries no debug information.
target_link_options(swatchly PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

if(SWATCHLY_TESTS)
  enable_testing()
  add_subdirectory(tests/win32)
endif()
