// What the three parts of the system layer share: the system header, the window classes, the state kept
// beside each window and edit, and the guard before the system's frames. Only Sys*.cpp include this;
// everything else sees Sys.h.
#pragma once

#include "toolkit/win32/Sys.h"

#include "SwatchlyIdentity.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <string>

namespace toolkit::win32::sys {

const char* const FormClass = SWATCHLY_NAME "Form";
const char* const PictureClass = SWATCHLY_NAME "Picture";
constexpr UINT_PTR EditId = 100;
// Whether a shown top-level window is still on the screen is looked at once a second, on the ticks of
// its timers, or of this one while none of them runs. Wine keeps the X window that shows a window of
// its own in the property WineHost, and drops it when another X client destroys that X window:
// nothing else tells the program.
constexpr UINT_PTR GoneWatch = 0x5058;
const char* const WineHost = "__wine_x11_whole_window";

inline HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The program's pictures by the names the toolkit gives them (resources/Pictures.h): the resource, and
// its size in pixels; nullptr and 0 for a name the program does not ship.
LPCSTR Resource(const std::string& name, int* width = nullptr);

inline HWND W(Handle h) { return static_cast<HWND>(h); }
inline HDC D(Handle h) { return static_cast<HDC>(h); }

struct WindowState {
    Client* client = nullptr;
    HWND tips = nullptr;     // a top-level window's tooltip control
    bool destroying = false; // the program itself destroys it
    bool watched = false;    // shown, and looked at for being gone
    HANDLE host = nullptr;   // under Wine, the X window that shows it, once it has one
    DWORD lastLook = 0;
    std::set<UINT_PTR> timers{}; // those of its timers that run
    Parts* parts = nullptr;      // what it tells assistive technology of the parts it draws
};
// A reader's press of a part, posted to the window: wParam is the part's number.
constexpr UINT PressPartMessage = WM_APP + 0x31;
// WM_GETOBJECT and PressPartMessage (SysAccessible.cpp): true when the message was one of theirs.
bool AccessibleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

struct EditState {
    Client* client = nullptr;
    EditLook look;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    bool quiet = false;
};

std::map<HWND, EditState>& Edits();

extern bool broken; // an exception reached a window procedure: nothing more reaches the program

// The last guard before the system's frames: an exception must not unwind through them.
template <class F> void Guarded(F&& f)
{
    if (broken)
        return;
    try {
        f();
    } catch (const std::exception& error) {
        broken = true;
        std::fprintf(stderr, SWATCHLY_COMMAND ": %s\n", error.what());
        MessageBoxA(nullptr, error.what(), SWATCHLY_NAME, MB_OK | MB_ICONERROR | MB_TOPMOST);
        PostQuitMessage(1);
    } catch (...) {
        broken = true;
        MessageBoxA(nullptr, "An unexpected error ended " SWATCHLY_NAME ".", SWATCHLY_NAME,
                    MB_OK | MB_ICONERROR | MB_TOPMOST);
        PostQuitMessage(1);
    }
}

inline WindowState* StateOf(HWND hwnd)
{
    return reinterpret_cast<WindowState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// A picture of the program's by its name, loaded once; null when the program holds none.
HBITMAP PictureBitmap(const std::string& name);
// A window's WM_PAINT: the client paints off the screen, and the result is shown at once.
void Paint(HWND hwnd, Client* client);
// The displays changed: the monitors and their extent are asked of the system again when next wanted.
void ForgetDisplays();
// The swatches beside a popup menu's items (SysMenu.cpp): true when the message was one of theirs.
bool MeasureMenuItem(LPARAM lParam);
bool DrawMenuItem(LPARAM lParam);
// A window class of the program's, all of whose windows go to the one window procedure.
void Register(const char* name, UINT style);

} // namespace toolkit::win32::sys
