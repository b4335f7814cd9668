# The desktops' own screens: the frame a compositor hands over, read in X pixels.
add_executable(screen_frame_tests wayland/test_screen_frame.cpp)
target_include_directories(screen_frame_tests PRIVATE ${CMAKE_SOURCE_DIR}) # the tests look into the backend
target_link_libraries(screen_frame_tests PRIVATE toolkit_desktops toolkit_qt toolkit_registry GTest::gtest GTest::gtest_main)
gtest_discover_tests(screen_frame_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS headless)

# Tools the desktop tests drive: a picture of known colours as a native Wayland client, GNOME's input.
add_executable(mutter_input wayland/mutter_input.cpp)
target_link_libraries(mutter_input PRIVATE Qt6::DBus)
add_executable(colour_wall wayland/colour_wall.cpp)
target_link_libraries(colour_wall PRIVATE Qt6::Widgets)
# KWin's pointer, on its fake-input protocol (plasma-wayland-protocols), and one pixel as KWin shows it.
find_path(PLASMA_PROTOCOLS_DIR fake-input.xml PATHS /usr/share/plasma-wayland-protocols REQUIRED)
set(FAKE_INPUT_GLUE ${CMAKE_CURRENT_BINARY_DIR}/fake-input-client-protocol.h ${CMAKE_CURRENT_BINARY_DIR}/fake-input-protocol.c)
add_custom_command(OUTPUT ${FAKE_INPUT_GLUE}
  COMMAND ${WAYLAND_SCANNER} client-header ${PLASMA_PROTOCOLS_DIR}/fake-input.xml ${CMAKE_CURRENT_BINARY_DIR}/fake-input-client-protocol.h
  COMMAND ${WAYLAND_SCANNER} private-code ${PLASMA_PROTOCOLS_DIR}/fake-input.xml ${CMAKE_CURRENT_BINARY_DIR}/fake-input-protocol.c
  DEPENDS ${PLASMA_PROTOCOLS_DIR}/fake-input.xml VERBATIM)
add_executable(kwin_input wayland/kwin_input.c ${FAKE_INPUT_GLUE})
target_include_directories(kwin_input PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(kwin_input PRIVATE PkgConfig::WAYLAND_CLIENT)
add_executable(kwin_grab wayland/kwin_grab.cpp)
target_include_directories(kwin_grab PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kwin_grab PRIVATE toolkit_desktops toolkit_qt toolkit_registry)

# GNOME 43 and KDE Plasma 5.27, each started headless by its test and stopped again: the program picks
# through the desktop's own screen (tests/wayland/test_gnome.sh, test_kde.sh).
foreach(desktop gnome kde)
  add_test(NAME desktop_${desktop} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland/test_${desktop}.sh)
  # Alone: a whole desktop drawn in software loads the machine enough to slow the tests beside it.
  set_tests_properties(desktop_${desktop} PROPERTIES RUN_SERIAL ON TIMEOUT 300 LABELS desktop
    ENVIRONMENT_MODIFICATION "${SWATCHLY_TEST_ENVIRONMENT}" ENVIRONMENT
    "SWATCHLY_BINARY=$<TARGET_FILE:swatchly>;SWATCHLY_TOOLS=$<TARGET_FILE_DIR:colour_wall>;SWATCHLY_BUILD_DIR=${CMAKE_BINARY_DIR}")
endforeach()

# KWin's screen source against a stand-in for KWin on a bus of the test's own.
add_executable(kwin_source_tests wayland/test_kwin_source.cpp)
target_include_directories(kwin_source_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kwin_source_tests PRIVATE toolkit_desktops toolkit_qt toolkit_registry Qt6::DBus GTest::gtest GTest::gtest_main)
target_compile_definitions(kwin_source_tests PRIVATE
  SWATCHLY_WAYLAND_TOOLS_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/wayland/tools")
# It names its own bus before it connects to any.
gtest_discover_tests(kwin_source_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60 LABELS wayland)
# The window stays responsive while that stand-in answers late.
add_test(NAME kwin_slow_window COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland/kwin_slow.sh)
set_tests_properties(kwin_slow_window PROPERTIES TIMEOUT 60 LABELS wayland
  ENVIRONMENT_MODIFICATION "${SWATCHLY_TEST_ENVIRONMENT}" ENVIRONMENT
  "SWATCHLY_BINARY=$<TARGET_FILE:swatchly>;SWATCHLY_FAKE_KWIN=${CMAKE_CURRENT_SOURCE_DIR}/wayland/tools/fake_kwin.py")
