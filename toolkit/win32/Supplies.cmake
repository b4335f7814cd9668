# What the Windows backend supplies of toolkit/core/Backend.h, and what it lacks. The build checks its
# library against this list (cmake/CheckSupplies.cmake).
#
# Supplied: the Win32 calls themselves (Gdi.cpp, Registry.cpp ...), on the system's own, and of
# Backend.h:
#   [x] Screen(): the system's screen, pointer, pointer moves and monitors, for the shared code
#   [x] the clipboard, message boxes, the fatal error, the loop's end, the held keyboard, popup menus
#       in the system's style
#   [x] beside Backend.h, toolkit/Shortcut.h: the system's hot key and the one-shot pick over every
#       monitor (Shortcut.cpp, SysPick.cpp)
# Lacks, as the system has them and the program calls them by their Win32 names:
#   [ ] Launch: the About panel's command lines start as the system starts them (CreateProcess)
#   [ ] RaiseTopMost: SetWindowPos is the system's
set(BACKEND_NAME "the Windows backend (toolkit/win32)")
set(BACKEND_SUPPLIES Screen ClipboardClear ClipboardSetText Message Fatal Quit EventDone LeaveNestedLoop
  TakeKeyboard PopupMenu)
set(BACKEND_LACKS Launch RaiseTopMost)
