// The system's windows, drawing and services, behind names of their own. The files that define the
// toolkit's Win32-named calls and types cannot see the system header; this layer (SysWindow.cpp,
// SysDrawing.cpp and SysSystem.cpp, which share SysInternal.h) is the one that does, and it knows
// nothing of the toolkit's controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit::win32::sys {

using Handle = void*;         // a window, device context or cursor of the system
using Colour = std::uint32_t; // 0x00BBGGRR

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};

// A 32-bit picture in memory with a context of its own: what a picture box's drawing goes into, and
// the square of the screen that one read takes.
struct Image {
    Handle dc = nullptr;
    Handle bitmap = nullptr;
    std::uint32_t* bits = nullptr; // row by row from the top, 0x00RRGGBB
    int w = 0, h = 0;
};
// Sized w x h, kept when it already is; false when the system has no memory for it.
bool MakeImage(Image& image, int w, int h);
void FreeImage(Image& image);
void FillImage(Image& image, Colour colour);
Colour ImagePixel(const Image& image, int x, int y);
// One read of the screen into the whole image, from (x, y).
bool CopyScreen(Image& image, Handle screen, int x, int y);
// The image onto the window's client area, at once.
void Present(Handle window, const Image& image);

// Drawing inside a window's paint: into an off-screen copy that reaches the window at once.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void Fill(const Box& box, Colour colour) = 0;
    // One of the program's pictures, by its resource name, with its top-left corner at (x, y), scale
    // times larger, each of its pixels a solid block.
    virtual void Picture(const std::string& name, int x, int y, int scale = 1) = 0;
    virtual void Copy(const Image& image, int x, int y) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, Colour colour, int width) = 0;
};

enum class MouseKind { Down, Move, Up };
struct Mouse {
    MouseKind kind = MouseKind::Move;
    int button = 0;   // the one that went down or up: 1 left, 2 right, 4 middle
    int buttons = 0;  // those held
    int shift = 0;    // 1 Shift, 2 Ctrl, 4 Alt
    int x = 0, y = 0; // in the receiving window's client pixels
    int screenX = 0, screenY = 0;
};

// What a window reports. Every call comes from its window procedure, on the one thread; an exception
// never leaves one of these (the window procedure stops any that does, since it must not unwind
// through the system's frames).
class Client {
public:
    virtual ~Client() = default;
    virtual void OnMouse(const Mouse&) {}
    virtual void OnCaptureLost() {}
    // The pointer image at a client point; nullptr for the system's arrow.
    virtual Handle OnCursor(int, int) { return nullptr; }
    virtual void OnPaint(Painter&) {}
    virtual void OnActivate() {}
    virtual void OnClose() {}
    virtual void OnEndSession() {}
    virtual void OnTimer(unsigned) {}
    virtual void OnKey(int, int) {}
    virtual void OnTextEdited(const std::string&) {}
    virtual void OnMoved(int, int) {}
    // A top-level window that something outside the program destroyed, or whose display went away.
    virtual void OnGone() {}
    // The window now lies on a monitor of another DPI (WM_DPICHANGED).
    virtual void OnDpiChanged(int) {}
};

// What assistive technology (a screen reader through MSAA, or UI Automation through it) asks of a
// window about the parts it draws itself, each by its number from 1: the window answers for them.
enum class PartRole { Text, Button, Panel, Graphic };
struct Part {
    std::string name, value, description, shortcut;
    PartRole role = PartRole::Graphic;
    bool shown = false, focusable = false, focused = false, pressable = false;
    Box box; // in the window's client pixels
};
class Parts {
public:
    virtual std::string Name() = 0; // the window's own
    virtual std::vector<Part> List() = 0;
    // A reader pressed the part (numbered from 1); it comes as an event of its own, after the reader's
    // call has its answer.
    virtual void Press(int number) = 0;

protected:
    ~Parts() = default;
};
// From now on the window answers for its parts (nullptr: the system's answer again).
void SetParts(Handle window, Parts* parts);
enum class PartChange { Name, Description, Focus };
// Tells assistive technology that a part (numbered from 1) changed.
void PartChanged(Handle window, int number, PartChange change);

// Process set-up: physical pixels on scaled desktops, the common controls, the window classes.
void Start();
// Runs the message loop until Quit; returns its status.
int Loop();
void Quit(int status);
// Runs the messages that arrive for this long, then returns: for tests.
void Pump(unsigned milliseconds);

// Windows. Each is created hidden; a child lies above its earlier siblings.
Handle CreateForm(Client* client, const std::string& title, const std::string& icon);
Handle CreatePicture(Handle parent, Client* client);
Handle CreateEdit(Handle parent, Client* client, int align); // 0 left, 1 right, 2 centred
void Destroy(Handle window);
void Place(Handle window, const Box& box);
void Show(Handle window, bool show);
// Shows a top-level window and gives it the focus; from then on its client hears OnGone when it is
// gone from the screen.
void ShowActive(Handle window);
void Invalidate(Handle window, const Box* part = nullptr);
// A part of a window to paint again once the event is done (PaintPending), drawn straight into the
// window rather than through the system's paint message, whose update region and caret cost a pick's
// move as much again as its own work.
void PaintSoon(Handle window, const Box& part);
void PaintPending();
// A window's whole client area in one colour, at once and without a paint: what the paint of a window
// that shows only its colour would draw.
void FillWindow(Handle window, Colour colour);
void SetTitle(Handle window, const std::string& text);
// An edit's text, set without reporting it as the user's.
void SetEditText(Handle edit, const std::string& text);
struct EditLook {
    std::string font;
    int pixels = 12;
    Colour back = 0xFFFFFF, fore = 0;
    int align = 0; // 0 left, 1 right, 2 centred
    bool border = false;
};
void SetEditLook(Handle edit, const EditLook& look);
void Enable(Handle window, bool enable);
// A press of the primary button at a client point of the window, as if the user's: the one that turns a
// painted value field into its edit goes on to the edit.
void PressAt(Handle window, int x, int y);
void Focus(Handle window);

// The pointer.
void Capture(Handle window);
void ReleaseCapture();
// The program's cursor by its name, scale times its size, each of its pixels a solid block.
Handle CursorFromResource(const std::string& name, int scale = 1);
void SetCursor(Handle cursor); // nullptr: the arrow
// Whether the pointer lies over the window, with nothing in front of it; where, in its client pixels.
bool PointerIn(Handle window, int& x, int& y);

// Tooltips: a tip over a part of a window (whole: part is nullptr); empty text removes it.
void SetTip(Handle window, unsigned id, const Box* part, const std::string& text);
// The tips' text at this scale (the system's own size times it, at 96 dots per inch), for a window's
// tips made from now on and those it has.
void ScaleTips(Handle window, int scale);

// A window's timers, by a number of its own; the ticks come as OnTimer(id).
void StartTimer(Handle window, unsigned id, unsigned milliseconds);
void StopTimer(Handle window, unsigned id);

// The screen and device contexts.
Handle ScreenContext();
void ReleaseScreenContext(Handle dc);
Colour Pixel(Handle dc, int x, int y);
bool Stretch(Handle dest, int xd, int yd, int wd, int hd, Handle source, int xs, int ys, int ws, int hs,
             std::uint32_t rop);
void Line(Handle dc, int x1, int y1, int x2, int y2, Colour pen, int width, int drawMode);
bool CursorPosition(int& x, int& y);
bool SetCursorPosition(int x, int y);
// Posts a move of the pointer, where it is, to the window, as the system does when a program moves it.
void PostPointerMove(Handle window);
// The mouse buttons held (1 left, 2 right, 4 middle, as the program's messages name them, swapped or
// not): as the input being handled found them, and as the system knows them now.
int ButtonsHeldThen();
int ButtonsHeldNow();
// Through the system's own call; insertAfter -1 is top-most.
bool SetWindowPlace(Handle window, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags);
std::vector<Box> Monitors(); // the primary first
// Dots per inch: of the monitor a window lies on, and of the primary monitor (96 at 100 %).
int WindowDpi(Handle window);
int PrimaryDpi();
Box VirtualScreen();
// Whether some monitor shows this pixel.
bool OnMonitor(int x, int y);
bool ReadScreen(int x, int y, int w, int h, std::uint32_t* out);
// The system's code of the last failure (GetLastError), for a message.
unsigned long LastError();

// Popup menus, in the system's own look (SysMenu.cpp).
struct MenuEntry {
    std::string text; // "&" marks the access key; a tab parts off the text shown at the right
    unsigned id = 0;  // what choosing it returns; an entry that opens a submenu has none
    bool enabled = true;
    bool checked = false; // a choice of several, marked; its siblings are choices too
    bool separator = false;
    bool swatch = false; // a small square of this colour beside the text
    Colour colour = 0;
    // What a screen reader says for the entry; empty: the system's own reading of the text, the part
    // before the tab its name and the rest its key.
    std::string spoken;
    std::vector<MenuEntry> entries; // a submenu
};
// The system's popup menu of these entries, with what its items carry for the system (the swatches'
// colours, the names readers say) kept until FreeMenu. One built menu at a time.
Handle BuildMenu(const std::vector<MenuEntry>& entries);
void FreeMenu(Handle menu);
// Shows the menu for the window, its top-left corner at the pointer or at a point of the window's
// client area, and waits for the user: the chosen entry's id, 0 when it closed without a choice.
unsigned TrackMenu(Handle owner, const std::vector<MenuEntry>& entries, bool atPointer, int x, int y);
// Runs f from the message loop once the messages before it are handled, outside every window procedure.
void Later(std::function<void()> f);

// Services.
void ClipboardClear(Handle owner);
void ClipboardSetText(Handle owner, const std::string& text);
// Runs a command line as a new process, its window shown normally (or hidden); false when it cannot.
bool StartCommandLine(const std::string& commandLine, bool shown);
void Message(Handle owner, const std::string& text, bool error);
// The system's save dialog, owned by the window; waits for it, the window's messages going on meanwhile.
// The path chosen and the index of the type chosen; false when it was closed without a choice.
struct SaveType {
    std::string name, extension;
};
bool AskSavePath(Handle owner, const std::string& title, const std::vector<SaveType>& types,
                 const std::string& suggestedName, std::string& path, int& type);
// The primary screen's gamma ramp (256 entries a channel, red, green then blue); false when the system
// gives none.
bool GammaRamp(std::uint16_t (&ramp)[3][256]);
// The file name of the colour profile set for the primary screen; false when it has none.
bool ColourProfile(std::string& name);
// Writes a new file beside path, flushed, and moves it over path; false with the system's reason.
bool WriteWhole(const std::string& path, const std::string& contents, std::string& why);
// Why the last window could not be created, in the system's words.
std::string WindowFailure();
// Makes the message boxes and the menu of this thread return at once, as if dismissed.
void LeaveNestedLoops();

} // namespace toolkit::win32::sys
