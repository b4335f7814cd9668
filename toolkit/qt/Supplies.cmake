# What the Linux desktop backend supplies of toolkit/core/Backend.h, and what it lacks. The build
# checks its library against this list (cmake/CheckSupplies.cmake).
#
# Supplied: all of Backend.h; the Win32 calls are toolkit/portable's, on its screen.
#   [x] Screen(): the X screen (Screen.h): reads through the pixel source chosen at start
#       (screen/Choose.h), the real pointer, pointer moves, the monitors (RandR), the pick's context
#   [x] the clipboard (Qt's, the CLIPBOARD selection), message boxes, the fatal error, the loop's end
#   [x] the keyboard held during a pick, popup menus in Qt's style
#   [x] Launch (xdg-open and the like, from an argument vector), RaiseTopMost
#   [x] beside Backend.h, toolkit/Shortcut.h: the key of the whole desktop (a grab on the root window,
#       Shortcut.cpp) and the one-shot pick over every monitor (PickOverlay.cpp)
# Lacks: nothing.
set(BACKEND_NAME "the Qt backend (toolkit/qt)")
set(BACKEND_SUPPLIES Screen ClipboardClear ClipboardSetText Message Fatal Quit EventDone LeaveNestedLoop
  TakeKeyboard PopupMenu Launch RaiseTopMost)
set(BACKEND_LACKS)
