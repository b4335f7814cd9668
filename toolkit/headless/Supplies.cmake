# What the test backend supplies of toolkit/core/Backend.h, and what it lacks. The build checks its
# library against this list (cmake/CheckSupplies.cmake).
#
# Supplied: all of Backend.h, recorded for the tests to read; the Win32 calls are toolkit/portable's.
#   [x] Screen(): a scripted screen, pointer and monitors; a read can be made to fail, with its reason
#   [x] the clipboard, message boxes, the fatal error, the loop's end, the held keyboard, popup menus
#       and launches, each recorded; a menu's item is chosen by the test
#   [x] RaiseTopMost, counted
#   [x] beside Backend.h, toolkit/Shortcut.h: a scripted shortcut and one-shot pick (Shortcut.cpp)
# Lacks: nothing; no window is ever shown.
set(BACKEND_NAME "the test backend (toolkit/headless)")
set(BACKEND_SUPPLIES Screen ClipboardClear ClipboardSetText Message Fatal Quit EventDone LeaveNestedLoop
  TakeKeyboard PopupMenu Launch RaiseTopMost)
set(BACKEND_LACKS)
