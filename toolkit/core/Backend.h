// What the shared toolkit code and the backends give each other. Backends only; the program never
// sees it. Each backend keeps the list of what it supplies of this and what it lacks in its folder
// (Supplies.cmake), and the build checks every backend's library against its list and this header
// (cmake/CheckSupplies.cmake): a function that is called and that no one defines is named there,
// with the backend that lacks it, before any link fails.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/Error.h"
#include "toolkit/Menu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::backend {

// Given to every backend by the shared code (toolkit/core).

// Twips to whole pixels, rounded as every control's rectangle is.
int Px(float twips);
// A font's size in pixels: points at 96 dots per inch times the window's scale, whatever the display
// claims, so the fields fit the skin and look alike on every backend.
int FontPixels(float points);
// A backend says the window's scale, at start and whenever it changes (another monitor's DPI). Every
// form keeps its place on the screen in device pixels; its controls are told their geometry and look
// changed. Below 1 counts as 1.
void SetWindowScale(int scale);
// A desktop's scale (1.5 at 150 %) as the window's whole factor: halves round up, since a window a
// third larger than asked is easier to use than one a third smaller.
int WholeScale(double desktopScale);

// The screen the program samples, in device pixels.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual int Width() = 0;
    virtual int Height() = 0;
    // Reads a rectangle that lies wholly on the screen into out (w * h COLORREFs, row by row).
    virtual bool Read(int x, int y, int w, int h, COLORREF* out) = 0;
    virtual POINT Pointer() = 0;
    // A screen context is taken (GetDC) and given back (ReleaseDC): a source that serves a pick from
    // frames of its own learns when one begins and ends.
    virtual void ContextTaken(HDC) {}
    virtual void ContextGiven(HDC) {}
    // Moves the real pointer; the move then arrives as the user's own would. False when it cannot.
    virtual bool MovePointer(int, int) { return false; }
    struct Rect {
        int x, y, width, height;
    };
    // The monitors' rectangles, the primary first; one screen unless a backend knows better.
    virtual std::vector<Rect> Monitors() { return {Rect{0, 0, Width(), Height()}}; }
    // Whether some monitor shows this pixel: one that none shows is not read (the user cannot see it).
    virtual bool OnMonitor(int x, int y)
    {
        for (const Rect& m : Monitors())
            if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height)
                return true;
        return false;
    }
    // Why the last Read failed: a few words for stderr, the same for the same cause.
    virtual std::string Why() { return "the screen gave no pixels"; }
};

// Supplied by every backend.

ScreenSource& Screen();
void ClipboardClear();
void ClipboardSetText(const std::string& text);
void Message(const std::string& text);
// Shows an error that ended the program and ends it with a non-zero status.
void Fatal(const RaisedError& error);
// Ends the event loop with this status.
void Quit(int status);
// Called when an event is done, before the next one.
void EventDone();
// Makes the nested loop the program waits in (a message box's) return at once: an event delivered
// inside it asked for the end.
void LeaveNestedLoop();
// Takes the keyboard for the window (take) or gives it back: key events reach its KeyDown meanwhile,
// whichever window has the focus.
void TakeKeyboard(Form& form, bool take);
// Pops a menu up for the window at a point of its client area (pixels), or at the pointer, and returns
// at once; the chosen item's Click is dispatched as an event of its own. While one menu is open, a
// request for another is dropped.
void PopupMenu(Form& form, std::shared_ptr<const std::vector<MenuItem>> items, std::optional<POINT> at);

// Supplied by a backend whose screen calls and command lines are toolkit/portable's (Linux, the
// tests); the Win32 backend has the system's own.

// Starts a detached process from an argument vector; false when it cannot be started.
bool Launch(const std::vector<std::string>& arguments);
// Re-asserts stay-on-top and raises the window (and shows it when asked).
void RaiseTopMost(Form& form, bool show);
// (End of what backends supply.)

// The pointer's place as the mouse event being dispatched reports it, in device pixels. A backend's
// mouse dispatch holds one for the length of the handler; GetCursorPos (toolkit/portable) answers
// from it, and so does a backend asked for the pointer meanwhile (a pixel source near it), so a pick's
// read of the pointer needs no round trip of its own. Outside a mouse event there is none. The Win32
// backend keeps its own beside the window procedure, which cannot see this header.
class EventPointer {
public:
    explicit EventPointer(POINT at);
    ~EventPointer();
    EventPointer(const EventPointer&) = delete;
    EventPointer& operator=(const EventPointer&) = delete;
    static std::optional<POINT> Current();
    // The backend moved the pointer meanwhile: the event's place is no longer where it is.
    static void Forget();

private:
    std::optional<POINT> outer_; // of the event this one is dispatched inside, if any
};

} // namespace toolkit::backend

namespace toolkit {

// Every event reaches the program through here: the one place that catches a raised error. An end
// (End, a raised error) asked for by an event nested in another's call (a message box's loop, a
// system call that delivers events) never unwinds through that call: it is kept, the nested loop is
// left, and the call's caller meets it through ResumePendingEnd, else the outer dispatch ends there.
void Dispatch(const std::function<void()>& handler);
// After a call that may have run a nested loop: an end that an event inside it asked for goes on from
// here, up through the handler that made the call.
void ResumePendingEnd();
// Counts dispatched events, so a screen read can be reused within one event and never across two.
std::uint64_t EventSerial();
// True once the program is ending: no further event reaches it.
bool Ending();
// The session ends under the program (a termination signal, logout, a close request, the display
// gone): the window unloads at once, whatever handler waits meanwhile (on a message box, say), and no
// further event reaches the program. Nobody may be there to answer a box, so a failed save goes to
// stderr. Returns the exit status: 1 when the unload failed, else 0. The backend then ends the loop.
int EndSession(Form& form, std::int16_t mode);
// Saves of the settings that did not reach their store, each said on stderr where it failed: the
// registry of the platform counts them (the file store, or the system's registry calls).
std::uint64_t FailedSaves();
// The status the program ends with: the loop's, and at least 1 once a save has failed, however the
// program ends.
int ExitStatus(int loopStatus);

} // namespace toolkit

namespace toolkit::testing {
// Lets one test process start the program many times.
void ResetDispatch();
// Forgets the failed reads said so far, as a new run would.
void ResetReadFailures();
} // namespace toolkit::testing
