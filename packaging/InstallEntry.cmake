# Run by the installation: writes the menu entry with the absolute path the program is installed at
# (under CMAKE_INSTALL_PREFIX as it is now, the package's or one given to cmake --install) and installs
# it. SWATCHLY_ENTRY_* come from packaging/CMakeLists.txt.
set(bindir "${SWATCHLY_ENTRY_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(program "${bindir}/${SWATCHLY_ENTRY_PROGRAM}")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A menu entry cannot name a program whose path holds a line break: ${program}")
endif()
# Exec's own syntax: a path with a reserved character is quoted, and within the quotes ", `, $ and \
# take a backslash; the entry's string syntax then doubles every backslash, and a % is doubled too.
if(program MATCHES "[] \t\"'\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(SWATCHLY_EXEC "${program}")
# Written into a folder of this destination's own: installs of one build into several prefixes at once
# (the tests do that) must not write the same file.
string(SHA1 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
get_filename_component(entry "${SWATCHLY_ENTRY_OUT}" NAME)
get_filename_component(written "${SWATCHLY_ENTRY_OUT}" DIRECTORY)
set(written "${written}/${destination}/${entry}")
configure_file("${SWATCHLY_ENTRY_IN}" "${written}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SWATCHLY_ENTRY_DATADIR}/applications" TYPE FILE
  FILES "${written}")
