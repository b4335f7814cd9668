/*
 * Turns the twips of controls and forms into pixels, screen positions and drawings, and leaves the
 * platform work to the backend and gdi calls. Changes reach a control's peer through Notify as a
 * bit mask, and are dropped while it has none. Live forms register in one list, which both the
 * scale change and the handle lookup walk. A picture box fits its pixel buffer to its size when
 * the drawing is next asked for.
 */
#include "toolkit/Controls.h"
#include "toolkit/Error.h"
#include "toolkit/core/Backend.h"
#include "toolkit/core/Gdi.h"

#include "resources/Pictures.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

namespace {
int windowScale = 1;

// The function-local static is built on first use, so a form constructed during static
// initialization can register, and the list outlives that form at exit.
std::vector<Form*>& LiveForms()
{
    static std::vector<Form*> forms;
    return forms;
}
} // namespace

int WindowScale() { return windowScale; }

// Stored twips do not depend on the scale: Left 1500 at scale 2 is stored as 3000 and reads back
// as 3000 at scale 1, the same device pixel.
float ToStoredTwips(float twips) { return twips * static_cast<float>(windowScale); }
float FromStoredTwips(float stored) { return stored / static_cast<float>(windowScale); }

namespace backend {
int Px(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }
int FontPixels(float points)
{
    // Rounds before scaling, so text grows by the exact factor: 8 points make 10.67, rounded to
    // 11, and 22 at scale 2, where scaling first would give 21.
    return std::max(1, static_cast<int>(std::lround(points * 96.0f / 72.0f))) * windowScale;
}

int WholeScale(double desktopScale)
{
    if (!(desktopScale > 1.0)) // NaN too
        return 1;
    // 1.25 gives 1 and 2.5 gives 3; the cap also keeps a huge or infinite value within what the
    // cast to int can hold.
    return static_cast<int>(std::min(16.0, std::floor(desktopScale + 0.5)));
}

void SetWindowScale(int scale)
{
    scale = std::max(1, scale);
    if (scale == windowScale)
        return;
    // Needs the old scale, so it comes before the assignment: going from 1 to 2 gives 0.5, and
    // Left 3000 becomes 1500. The new scale is in place before any Notify, so a peer that calls
    // FontPixels meanwhile gets the new size.
    const float ratio = static_cast<float>(windowScale) / static_cast<float>(scale);
    windowScale = scale;
    for (Form* form : LiveForms()) {
        // The same device pixel in the new twips; the window's size follows from its twips.
        form->Left.SetQuietly(form->Left * ratio);
        form->Top.SetQuietly(form->Top * ratio);
        for (Control* c : form->Controls())
            c->Notify(ChangeGeometry | ChangeLook | ChangeText | ChangeToolTip | ChangePointer |
                      (c->kind == Kind::PictureBox ? ChangeSurface : 0u));
        form->Notify(ChangeGeometry | ChangeLook | ChangeToolTip | ChangePointer);
    }
}
} // namespace backend

namespace {
using backend::Px;
} // namespace

Control::Control(Kind k, std::string name, int index) : kind(k), Name(std::move(name)), Index(index) {}
Control::~Control() = default;

void Control::Notify(unsigned what)
{
    if (peer_)
        peer_->Changed(*this, what);
}

int Control::PixelLeft() const { return Px(Left); }
int Control::PixelTop() const { return Px(Top); }
int Control::PixelWidth() const { return Px(Width); }
int Control::PixelHeight() const { return Px(Height); }

PictureBox::PictureBox(std::string name, int index) : Control(Kind::PictureBox, std::move(name), index) {}
PictureBox::~PictureBox() { gdi::ForgetSurface(dc_); }

// A size change discards the old drawing and fills the new buffer with BackColor; at an unchanged
// size the pixels stay, even if BackColor has changed since. Negative sizes count as 0 and give an
// empty buffer.
void PictureBox::FitDrawing()
{
    const int w = std::max(0, PixelWidth());
    const int h = std::max(0, PixelHeight());
    if (drawing_.Width != w || drawing_.Height != h) {
        drawing_.Width = w;
        drawing_.Height = h;
        drawing_.Pixels.assign(static_cast<std::size_t>(w) * h, BackColor.Get());
    }
}

float PictureBox::ScaleWidth() const { return ScaleMode == vbPixels ? static_cast<float>(PixelWidth()) : Width.Get(); }
float PictureBox::ScaleHeight() const
{
    return ScaleMode == vbPixels ? static_cast<float>(PixelHeight()) : Height.Get();
}

Surface PictureBox::CopyDrawing() { return gdi::CopyDrawing(*this); }
void PictureBox::PutDrawing(const Surface& drawing) { gdi::PutDrawing(*this, drawing); }

const Surface& PictureBox::Drawing()
{
    FitDrawing();
    return drawing_;
}

Surface& PictureBox::MutableDrawing()
{
    FitDrawing();
    return drawing_;
}

HDC PictureBox::hDC()
{
    if (!dc_)
        dc_ = gdi::SurfaceContext(*this);
    return dc_;
}

void PictureBox::Cls()
{
    FitDrawing();
    std::fill(drawing_.Pixels.begin(), drawing_.Pixels.end(), BackColor.Get());
    DrawingChanged();
}

void PictureBox::Line(float x1, float y1, float x2, float y2)
{
    const float scale = ScaleMode == vbPixels ? 1.0f : 1.0f / TwipsPerPixel;
    gdi::BoxLine(*this, static_cast<int>(std::lround(x1 * scale)), static_cast<int>(std::lround(y1 * scale)),
                 static_cast<int>(std::lround(x2 * scale)), static_cast<int>(std::lround(y2 * scale)));
}

TextBox::TextBox(std::string name, int index) : Control(Kind::TextBox, std::move(name), index) {}
Image::Image(std::string name, int index) : Control(Kind::Image, std::move(name), index) {}
Label::Label(std::string name, int index) : Control(Kind::Label, std::move(name), index) {}
Shape::Shape(std::string name, int index) : Control(Kind::Shape, std::move(name), index) {}
Line::Line(std::string name, int index) : Control(Kind::Line, std::move(name), index) {}
Timer::Timer(std::string name, int index) : Control(Kind::Timer, std::move(name), index) { Enabled.SetQuietly(False); }

Form::Form(std::string name) : Control(Kind::Form, std::move(name)) { LiveForms().push_back(this); }
Form::~Form()
{
    auto& forms = LiveForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

// Keeps only the control's address, so the control must live as long as the form uses it.
// AttachPeers follows the form's order, so add a container before what it holds.
void Form::Add(Control& control, Control* container)
{
    control.Container = container;
    controls_.push_back(&control);
}

HWND Form::hWnd() { return reinterpret_cast<HWND>(this); }

// Compares addresses and never dereferences the handle, so null or HWND_TOPMOST simply finds no
// form.
Form* Form::FromHandle(HWND hWnd)
{
    for (Form* form : LiveForms())
        if (reinterpret_cast<HWND>(form) == hWnd)
            return form;
    return nullptr;
}

void Form::Unload(std::int16_t mode)
{
    if (unloaded_)
        return;
    // Set before QueryUnload runs, so an Unload called from inside that handler returns at once.
    unloaded_ = true;
    std::int16_t cancel = 0;
    if (QueryUnload)
        QueryUnload(cancel, mode); // the program never cancels; a request to is not honoured
    Visible = False;
}

PictureRef LoadResPicture(const std::string& name)
{
    struct Known {
        const char* name;
        int width, height, hotX, hotY;
    };
#define KNOWN_PICTURE(picture, id, kind, file, width, height, hotX, hotY) {#picture, width, height, hotX, hotY},
    static const Known known[] = {SWATCHLY_PICTURES(KNOWN_PICTURE)};
#undef KNOWN_PICTURE
    for (const Known& k : known)
        if (name == k.name)
            return std::make_shared<const Picture>(Picture{k.name, k.width, k.height, k.hotX, k.hotY});
    Raise(481, "LoadResPicture", "Invalid picture: " + name);
}

namespace {
backend::ScreenSource::Rect Primary() { return backend::Screen().Monitors().front(); }
float Twips(int pixels) { return static_cast<float>(pixels * TwipsPerPixel); }
} // namespace

float ScreenWidth() { return Twips(Primary().width); }
float ScreenHeight() { return Twips(Primary().height); }
float ScreenLeft() { return Twips(Primary().x); }
float ScreenTop() { return Twips(Primary().y); }

bool OnSomeScreen(float left, float top, float width, float height)
{
    // Touching edges do not count: with one monitor 1920 pixels wide at 0, a window at x 1920 is
    // off it, and one at 1919 can be on it.
    const int x = Px(left), y = Px(top), w = Px(width), h = Px(height);
    for (const backend::ScreenSource::Rect& m : backend::Screen().Monitors())
        if (x < m.x + m.width && x + w > m.x && y < m.y + m.height && y + h > m.y)
            return true;
    return false;
}

void TakeKeyboard(Form& form) { backend::TakeKeyboard(form, true); }
void ReleaseKeyboard(Form& form) { backend::TakeKeyboard(form, false); }

MonitorArea NearestMonitor(float left, float top, float width, float height)
{
    const double l = left, t = top, r = l + width, b = t + height;
    MonitorArea best;
    double bestArea = -1, bestDistance = 0;
    for (const backend::ScreenSource::Rect& m : backend::Screen().Monitors()) {
        const MonitorArea area{Twips(m.x), Twips(m.y), Twips(m.width), Twips(m.height)};
        const double ml = area.Left, mt = area.Top, mr = ml + area.Width, mb = mt + area.Height;
        const double w = std::min(r, mr) - std::max(l, ml), h = std::min(b, mb) - std::max(t, mt);
        const double shown = w > 0 && h > 0 ? w * h : 0;
        // The gap between the two rectangles on each axis, 0 where they overlap on it.
        const double dx = std::max({ml - r, l - mr, 0.0}), dy = std::max({mt - b, t - mb, 0.0});
        const double distance = dx * dx + dy * dy;
        // The first monitor beats the starting -1, so one is picked even when nothing shows. Later
        // ones need a larger shown area or, while none shows anything, a smaller squared gap: 30
        // across and 40 down make 2500. Ties keep the earlier monitor.
        if (shown > bestArea || (shown == 0 && bestArea == 0 && distance < bestDistance)) {
            best = area;
            bestArea = shown;
            bestDistance = distance;
        }
    }
    return best;
}

void MsgBox(const std::string& prompt)
{
    backend::Message(prompt);
    // May not return: an end asked for while the box was open unwinds from here through the
    // caller.
    ResumePendingEnd();
}

void ClipboardClear() { backend::ClipboardClear(); }
void ClipboardSetText(const std::string& text) { backend::ClipboardSetText(text); }

} // namespace toolkit
