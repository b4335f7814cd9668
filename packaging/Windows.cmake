# The Windows packages: an NSIS installer into the 32-bit program folder, with a Start menu entry and
# an uninstaller listed under the installed apps, and a portable ZIP of the same program.
install(TARGETS swatchly RUNTIME DESTINATION .)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_FILE_NAME ${SWATCHLY_COMMAND}-${PROJECT_VERSION}-win32)
# The installer's own name differs from the ZIP's; set per generator when CPack runs.
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake)

set(CPACK_PACKAGE_INSTALL_DIRECTORY ${SWATCHLY_NAME})
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
set(CPACK_NSIS_PACKAGE_NAME ${SWATCHLY_NAME})
set(CPACK_NSIS_DISPLAY_NAME ${SWATCHLY_NAME})
# The installer keeps its own records under Software\<maker>\<this key> and deletes that key on
# uninstall, so it must not be the key the program keeps its settings in: those stay.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${SWATCHLY_NAME} Installer")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES ${SWATCHLY_COMMAND} ${SWATCHLY_NAME})
set(CPACK_NSIS_INSTALLED_ICON_NAME ${SWATCHLY_COMMAND}.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/resources/swatchly.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/resources/swatchly.ico)
set(CPACK_NSIS_URL_INFO_ABOUT ${SWATCHLY_HOMEPAGE})
set(CPACK_NSIS_HELP_LINK ${SWATCHLY_HOMEPAGE})
set(CPACK_NSIS_CONTACT ${SWATCHLY_SUPPORT})
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The link already strips it; stripping again would stamp each package's copy with a time of its own.
set(CPACK_STRIP_FILES OFF)
# The last page offers to start it.
set(CPACK_NSIS_MUI_FINISHPAGE_RUN swatchly.exe)
# The installer's own version information, in the four numbers Windows reads.
# The same four numbers as the program's own (cmake/Windows.cmake).
set(numbers ${PROJECT_VERSION_MAJOR}.${SWATCHLY_VERSION_MINOR}.${SWATCHLY_VERSION_PATCH}.0)
string(JOIN "\n" CPACK_NSIS_DEFINES
  "VIProductVersion ${numbers}"
  "VIAddVersionKey ProductName Swatchly"
  "VIAddVersionKey CompanyName ${SWATCHLY_MAKER}"
  "VIAddVersionKey FileDescription \"Swatchly Setup\""
  "VIAddVersionKey ProductVersion ${PROJECT_VERSION}"
  "VIAddVersionKey FileVersion ${PROJECT_VERSION}"
  "VIAddVersionKey LegalCopyright \"Copyright 2026 ${SWATCHLY_MAKER}\"")
