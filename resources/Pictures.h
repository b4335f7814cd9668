// The pictures the program ships, one row each:
//   the name the program loads it by (LoadResPicture), its number among the Windows program's resources,
//   its kind there, its file in this folder, its size in pixels and, for a cursor, its hotspot.
// The Linux program finds <name>.png beside the file. Plain macros only: the resource script
// (swatchly.rc) expands the same list through the resource compiler, the Windows system layer reads it
// beside <windows.h>, and the toolkit's core makes the pictures' descriptions of it.
// The icon with the lowest number is the one Explorer shows for the file.
#pragma once

#define SWATCHLY_PICTURES(PICTURE)                                                                                     \
    PICTURE(icon, 1, ICON, "swatchly.ico", 32, 32, 0, 0)                                                               \
    PICTURE(hand, 2, CURSOR, "hand.cur", 32, 32, 12, 5)                                                                \
    PICTURE(skin_expanded, 10, BITMAP, "skin_expanded.bmp", 140, 80, 0, 0)                                             \
    PICTURE(skin_compact, 11, BITMAP, "skin_compact.bmp", 70, 80, 0, 0)                                                \
    PICTURE(about, 12, BITMAP, "about.bmp", 140, 80, 0, 0)
