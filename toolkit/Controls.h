// The window and its controls as the program sees them: plain objects holding properties and event
// slots. A backend attaches a peer to each control that draws it and feeds its events; tests read and
// set the properties directly with no display at all.
#pragma once

#include "toolkit/Win32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

using Boolean = std::int16_t; // true is -1, all bits set
constexpr Boolean True = -1;
constexpr Boolean False = 0;

// The window's scale: the desktop's, rounded to a whole factor so the pixel-art skin stays crisp (1 at
// 100 %, 2 at 150 % and 200 %). On Windows it is that of the monitor the window rests on.
int WindowScale();
// Twips per device pixel: 15 at a scale of 1, 7.5 at 2. It follows WindowScale, which can change while
// the program runs, so read it where it is used and never keep it. Screen points stay device pixels.
struct TwipsPerPixelValue {
    operator float() const { return 15.0f / static_cast<float>(WindowScale()); }
};
inline constexpr TwipsPerPixelValue TwipsPerPixel{};
// Window positions as the settings keep them: 15 twips to a device pixel at every scale, as they have
// always been written, so a stored position means the same place on the screen whatever the scale.
float ToStoredTwips(float twips);
float FromStoredTwips(float stored);

// What a property change touches, so a peer redoes only that.
enum Change : unsigned {
    ChangeGeometry = 1u << 0,
    ChangeLook = 1u << 1, // colours, fonts, background picture
    ChangeText = 1u << 2,
    ChangeToolTip = 1u << 3,
    ChangePointer = 1u << 4,
    ChangeVisible = 1u << 5,
    ChangeSurface = 1u << 6, // a picture box's drawing
    ChangeTimer = 1u << 7,
    ChangeAccessible = 1u << 8, // what assistive technology reads, and the Tab order
};

class Control;

class Peer {
public:
    virtual ~Peer() = default;
    virtual void Changed(Control& control, unsigned what) = 0;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(unsigned what) = 0;
};

// A property that tells its control's peer when it changes.
template <class T> class Property {
public:
    Property(Notifier* owner, unsigned what, T initial = T{}) : owner_(owner), what_(what), value_(std::move(initial))
    {
    }
    Property(const Property&) = delete;
    Property& operator=(const Property& other) { return *this = other.value_; }
    Property& operator=(const T& value)
    {
        if (!(value_ == value)) {
            value_ = value;
            owner_->Notify(what_);
        }
        return *this;
    }
    operator const T&() const { return value_; }
    const T& Get() const { return value_; }
    // For a peer mirroring what the user did (typing, a move by the window manager): no echo.
    void SetQuietly(const T& value) { value_ = value; }

private:
    Notifier* owner_;
    unsigned what_;
    T value_;
};

// A picture held by a control: one of the program's resources.
struct Picture {
    std::string Name; // resource name, e.g. "skin_expanded"
    int Width = 0;    // pixels
    int Height = 0;
    int HotX = 0; // for cursors
    int HotY = 0;
};
using PictureRef = std::shared_ptr<const Picture>;
// Raises when the program names a picture it does not ship.
PictureRef LoadResPicture(const std::string& name);

enum MousePointerConstants : int { vbDefault = 0, vbArrow = 1, vbCustom = 99 };
enum ScaleModeConstants : int { vbTwips = 1, vbPixels = 3 };
enum AlignmentConstants : int { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };
enum UnloadModeConstants : std::int16_t {
    vbFormControlMenu = 0,
    vbFormCode = 1,
    vbAppWindows = 2,
    vbAppTaskManager = 3
};

enum class Kind { Form, PictureBox, TextBox, Image, Label, Shape, Line, Timer };

using MouseHandler = std::function<void(std::int16_t Button, std::int16_t Shift, float X, float Y)>;

// Keys by the platform's virtual-key codes; the Shift argument of mouse and key events in bits.
enum KeyCodeConstants : std::int16_t {
    vbKeyReturn = 13,
    vbKeyEscape = 27,
    vbKeySpace = 32,
    vbKeyLeft = 37,
    vbKeyUp = 38,
    vbKeyRight = 39,
    vbKeyDown = 40,
    vbKeyC = 67,
    vbKeyM = 77,
    vbKeyQ = 81,
    vbKeyZ = 90,
    vbKeyApps = 93, // the menu key
    vbKeyAdd = 107, // + on the main keys too
    vbKeySubtract = 109, // - on the main keys too
    vbKeyF1 = 112,
    vbKeyF10 = 121,
};
enum MouseButtonConstants : std::int16_t { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum ShiftConstants : std::int16_t { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };
using KeyHandler = std::function<void(std::int16_t KeyCode, std::int16_t Shift)>;

class Control : public Notifier {
public:
    Control(Kind kind, std::string name, int index = -1);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control() override;

    const Kind kind;
    const std::string Name;
    const int Index;              // -1 when not part of a control array
    Control* Container = nullptr; // nullptr: the window itself

    // In the container's scale; the window and every container here use twips.
    Property<float> Left{this, ChangeGeometry};
    Property<float> Top{this, ChangeGeometry};
    Property<float> Width{this, ChangeGeometry};
    Property<float> Height{this, ChangeGeometry};
    Property<Boolean> Visible{this, ChangeVisible, True};
    Property<Boolean> Enabled{this, ChangeVisible, True};
    Property<std::string> ToolTipText{this, ChangeToolTip};
    Property<int> MousePointer{this, ChangePointer, vbDefault};
    Property<PictureRef> MouseIcon{this, ChangePointer};
    // What a screen reader says the control is (its tooltip when empty) and what it reads as its
    // current value or state.
    Property<std::string> AccessibleName{this, ChangeAccessible};
    Property<std::string> AccessibleDescription{this, ChangeAccessible};
    // The controls Tab visits, lowest first; -1: Tab passes it by.
    Property<int> TabIndex{this, ChangeAccessible, -1};

    std::function<void()> Click;
    MouseHandler MouseDown;
    MouseHandler MouseMove;
    MouseHandler MouseUp;
    // The window's: a key pressed while it has the keyboard and no text field holds the caret, nor a
    // control with a KeyDown of its own the focus. A control's: a key pressed while it has the focus.
    KeyHandler KeyDown;

    void Notify(unsigned what) override;
    void SetPeer(Peer* peer) { peer_ = peer; }
    Peer* GetPeer() const { return peer_; }

    // The control's rectangle in pixels relative to the window's client area.
    int PixelLeft() const;
    int PixelTop() const;
    int PixelWidth() const;
    int PixelHeight() const;

private:
    Peer* peer_ = nullptr;
};

// The drawing of a picture box: one COLORREF per pixel, row by row.
struct Surface {
    int Width = 0;
    int Height = 0;
    std::vector<COLORREF> Pixels;
    COLORREF At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

class PictureBox : public Control {
public:
    explicit PictureBox(std::string name, int index = -1);
    ~PictureBox() override;
    Property<COLORREF> BackColor{this, ChangeLook | ChangeSurface, RGB(192, 192, 192)};
    Property<COLORREF> ForeColor{this, ChangeLook};
    Property<COLORREF> FillColor{this, ChangeLook};
    Property<int> DrawMode{this, ChangeLook, R2_COPYPEN};
    Property<int> DrawWidth{this, ChangeLook, 1};
    Property<Boolean> AutoRedraw{this, ChangeLook, False};
    Property<int> ScaleMode{this, ChangeLook, vbTwips};
    Property<int> BorderStyle{this, ChangeLook, 0};
    Property<PictureRef> Picture{this, ChangeLook};

    // A device context on this box's drawing, the target of StretchBlt.
    HDC hDC();
    // A straight line from (x1, y1) to (x2, y2), its end point excluded, in the box's scale, drawn with
    // ForeColor in DrawMode.
    void Line(float x1, float y1, float x2, float y2);
    // Fills the drawing with BackColor.
    void Cls();
    // The drawing's size in the box's scale (device pixels when ScaleMode is vbPixels).
    float ScaleWidth() const;
    float ScaleHeight() const;
    // The drawing as it is now, and put back later: a gesture that is cancelled puts back the drawing
    // it drew over. A copy of another size is not put back.
    Surface CopyDrawing();
    void PutDrawing(const Surface& drawing);
    const Surface& Drawing();
    bool HasDrawing() const { return !drawing_.Pixels.empty(); }
    Surface& MutableDrawing(); // for the toolkit's drawing calls; tell the peer afterwards
    void DrawingChanged() { Notify(ChangeSurface); }

private:
    void FitDrawing();
    Surface drawing_;
    HDC dc_ = nullptr;
};

class TextBox : public Control {
public:
    explicit TextBox(std::string name, int index = -1);
    Property<std::string> Text{this, ChangeText};
    Property<COLORREF> BackColor{this, ChangeLook, RGB(255, 255, 255)};
    Property<COLORREF> ForeColor{this, ChangeLook, RGB(0, 0, 0)};
    Property<std::string> FontName{this, ChangeLook, "Times New Roman"};
    Property<float> FontSize{this, ChangeLook, 8.25f}; // points at 96 dots per inch
    Property<int> Alignment{this, ChangeLook, vbLeftJustify};
    Property<int> BorderStyle{this, ChangeLook, 1};
};

// An invisible click region; it can also hold a picture without showing it.
class Image : public Control {
public:
    explicit Image(std::string name, int index = -1);
    Property<PictureRef> Picture{this, ChangeLook};
};

class Label : public Control {
public:
    explicit Label(std::string name, int index = -1);
    Property<std::string> Caption{this, ChangeText};
    Property<int> BackStyle{this, ChangeLook, 0}; // 0: transparent
    Property<COLORREF> ForeColor{this, ChangeLook, RGB(0, 0, 0)};
    Property<std::string> FontName{this, ChangeLook, "Verdana"};
    Property<float> FontSize{this, ChangeLook, 8.25f};
};

class Shape : public Control {
public:
    explicit Shape(std::string name, int index = -1);
    Property<COLORREF> FillColor{this, ChangeLook, RGB(0, 0, 0)};
    Property<int> FillStyle{this, ChangeLook, 0};   // 0: solid
    Property<int> BorderStyle{this, ChangeLook, 0}; // 0: no outline
};

class Line : public Control {
public:
    explicit Line(std::string name, int index = -1);
    Property<float> X1{this, ChangeGeometry};
    Property<float> Y1{this, ChangeGeometry};
    Property<float> X2{this, ChangeGeometry};
    Property<float> Y2{this, ChangeGeometry};
    Property<int> BorderWidth{this, ChangeLook, 1}; // pixels
    Property<COLORREF> BorderColor{this, ChangeLook, RGB(0, 0, 0)};
};

class Timer : public Control {
public:
    explicit Timer(std::string name, int index = -1);
    Property<int> Interval{this, ChangeTimer, 0}; // milliseconds
    std::function<void()> Tick;                   // the Timer event
};

// The top-level window: borderless, top-most, out of the task bar.
class Form : public Control {
public:
    explicit Form(std::string name);
    ~Form() override;

    Property<PictureRef> Picture{this, ChangeLook}; // painted as the background
    Property<COLORREF> BackColor{this, ChangeLook, RGB(192, 192, 192)};
    Property<std::string> Caption{this, ChangeText};
    Property<PictureRef> Icon{this, ChangeLook};

    std::function<void()> Load;
    std::function<void()> Activate;
    std::function<void(std::int16_t& Cancel, std::int16_t UnloadMode)> QueryUnload;

    // Adds a control; later ones lie above earlier ones.
    void Add(Control& control, Control* container = nullptr);
    const std::vector<Control*>& Controls() const { return controls_; }

    HWND hWnd();
    static Form* FromHandle(HWND hWnd);

    // Runs QueryUnload once, whatever asks for it, then hides the window.
    void Unload(std::int16_t mode = vbFormCode);
    bool Unloaded() const { return unloaded_; }

private:
    std::vector<Control*> controls_;
    bool unloaded_ = false;
};

// Ends the program at once; nothing after it in the handler runs.
[[noreturn]] void End();

// The screen, in twips: the primary monitor's size and where it lies among the others.
float ScreenWidth();
float ScreenHeight();
float ScreenLeft();
float ScreenTop();
// Whether any monitor shows some part of this rectangle (twips).
bool OnSomeScreen(float left, float top, float width, float height);
// False while the screen cannot be read: from a start whose probe read nothing, or a read that failed,
// until a later event's reads all succeed.
bool ScreenReadable();
// A monitor's rectangle, in twips.
struct MonitorArea {
    float Left = 0, Top = 0, Width = 0, Height = 0;
};
// The monitor that shows the most of this rectangle (twips); when none shows any of it, the nearest.
MonitorArea NearestMonitor(float left, float top, float width, float height);

// Runs a command line as a new process, shown normally with the focus. Raises when it cannot start.
enum WindowStyleConstants : int { vbHide = 0, vbNormalFocus = 1 };
double Shell(const std::string& commandLine, int windowStyle = vbNormalFocus);
// The argument vector a command line starts, never through a shell: the program's name, then the
// rest of the line as one argument. The platform's shell program stands for the system's opener.
std::vector<std::string> CommandArguments(const std::string& commandLine);

// For a gesture that leads the pointer over other programs' windows: keys reach the window wherever
// the pointer is, until it gives the keyboard back.
void TakeKeyboard(Form& form);
void ReleaseKeyboard(Form& form);

// A small message box; the program goes on when it is closed.
void MsgBox(const std::string& prompt);

// Clipboard: plain text on the system clipboard.
void ClipboardClear();
void ClipboardSetText(const std::string& text);

} // namespace toolkit
