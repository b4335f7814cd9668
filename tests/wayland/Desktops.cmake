# The desktops' own screens: the frame a compositor hands over, read in X pixels.
add_executable(screen_frame_tests wayland/test_screen_frame.cpp)
target_include_directories(screen_frame_tests PRIVATE ${CMAKE_SOURCE_DIR}) # the tests look into the backend
target_link_libraries(screen_frame_tests PRIVATE toolkit_qt toolkit_registry GTest::gtest GTest::gtest_main)
gtest_discover_tests(screen_frame_tests DISCOVERY_TIMEOUT 30)

# Tools the desktop tests drive: a picture of known colours as a native Wayland client, GNOME's input.
add_executable(mutter_input wayland/mutter_input.cpp)
target_link_libraries(mutter_input PRIVATE Qt6::DBus)
add_executable(colour_wall wayland/colour_wall.cpp)
target_link_libraries(colour_wall PRIVATE Qt6::Widgets)

# GNOME 43 and KDE Plasma 5.27, each started headless by its test and stopped again: the program picks
# through the desktop's own screen (tests/wayland/test_gnome.sh, test_kde.sh).
foreach(desktop gnome kde)
  add_test(NAME desktop_${desktop} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland/test_${desktop}.sh)
  # Alone: a whole desktop drawn in software loads the machine enough to slow the tests beside it.
  set_tests_properties(desktop_${desktop} PROPERTIES RUN_SERIAL ON TIMEOUT 180 ENVIRONMENT
    "SWATCHLY_BINARY=$<TARGET_FILE:swatchly>;SWATCHLY_TOOLS=$<TARGET_FILE_DIR:colour_wall>;SWATCHLY_DESKTOP_ENTRY=${CMAKE_SOURCE_DIR}/packaging/example.norvane.Swatchly.desktop")
endforeach()
