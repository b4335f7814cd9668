// The window that holds controls without windows: their hit test, the pointer's capture and events.
#include "toolkit/win32/Peers.h"

#include "toolkit/win32/SmallPeers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace toolkit::win32 {

namespace {
Holder* holding = nullptr; // the holder whose press holds the pointer
constexpr int Buttons[] = {1, 2, 4};
} // namespace

bool PointerPosition(int& x, int& y)
{
    if (!sys::CursorPosition(x, y))
        return false;
    if (holding)
        holding->Nudged(x, y);
    return true;
}

bool MovePointer(int x, int y)
{
    if (!holding)
        return sys::SetCursorPosition(x, y);
    int at = 0, to = 0;
    if (!sys::CursorPosition(at, to))
        return false;
    holding->Nudge(x - at, y - to);
    sys::PostPointerMove(holding->Window()); // the move reaches the program as the system's would
    return true;
}

void CheckHeldButtons()
{
    if (holding)
        holding->CheckButtons(sys::ButtonsHeldThen());
}

sys::Handle CursorOf(const Control& c)
{
    const PictureRef& icon = c.MouseIcon;
    if (c.MousePointer == vbCustom && icon)
        return sys::CursorFromResource(icon->Name, WindowScale());
    return nullptr;
}

Holder::~Holder()
{
    if (holding == this)
        holding = nullptr;
}

void Holder::Hold()
{
    sys::Capture(window_);
    holding = this;
    nudgeX_ = nudgeY_ = 0;
    sys::StartTimer(window_, WatchTimer, 100);
}

void Holder::LetGo()
{
    sys::StopTimer(window_, WatchTimer);
    sys::ReleaseCapture();
    if (holding != this)
        return;
    int x = 0, y = 0;
    const bool nudged = (nudgeX_ != 0 || nudgeY_ != 0) && PointerPosition(x, y);
    holding = nullptr;
    if (nudged)
        sys::SetCursorPosition(x, y);
}

void Holder::Nudge(int dx, int dy)
{
    nudgeX_ = dx;
    nudgeY_ = dy;
}

void Holder::Nudged(int& x, int& y)
{
    if (nudgeX_ == 0 && nudgeY_ == 0)
        return;
    const int fromX = x, fromY = y;
    x += nudgeX_;
    y += nudgeY_;
    const auto on = [](const sys::Box& b, int px, int py) {
        return px >= b.x && py >= b.y && px < b.x + b.w && py < b.y + b.h;
    };
    const std::vector<sys::Box> monitors = sys::Monitors();
    for (const sys::Box& b : monitors)
        if (on(b, x, y))
            return;
    // Pushed past the edge of the screen, the point stops there, as the pointer itself would.
    for (const sys::Box& b : monitors)
        if (on(b, fromX, fromY)) {
            x = std::clamp(x, b.x, b.x + b.w - 1);
            y = std::clamp(y, b.y, b.y + b.h - 1);
            break;
        }
    nudgeX_ = x - fromX;
    nudgeY_ = y - fromY;
}

void Holder::CheckButtons(int held)
{
    for (int button : Buttons)
        if ((held_ & button) && !(held & button))
            EndPress(button);
}

void Holder::EndPress(int button)
{
    if (!(held_ & button) || !pressed_)
        return;
    Control* target = pressed_;
    held_ &= ~button;
    if (held_ == 0) {
        pressed_ = nullptr;
        LetGo();
    }
    float x, y;
    Local(*target, last_, x, y);
    Deliver(*target, sys::MouseKind::Up, button, held_, last_.shift, x, y); // no click: let go elsewhere
}

void Holder::OnTimer(unsigned id)
{
    // Timer messages come only when no input waits: a release the system knows of has been handled.
    if (id == WatchTimer)
        CheckButtons(sys::ButtonsHeldNow());
}

Control* Holder::HitTest(int x, int y) const
{
    for (auto it = light_.rbegin(); it != light_.rend(); ++it)
        if (TakesPointer(**it) && Inside(FormPeer::BoxOf(**it), x, y))
            return *it;
    return &self_;
}

void Holder::Local(const Control& target, const sys::Mouse& m, float& x, float& y) const
{
    if (&target == &self_) {
        const bool pixels =
            self_.kind == Kind::PictureBox && static_cast<const PictureBox&>(self_).ScaleMode == vbPixels;
        const float k = pixels ? 1.0f : static_cast<float>(TwipsPerPixel);
        x = static_cast<float>(m.x) * k;
        y = static_cast<float>(m.y) * k;
        return;
    }
    x = static_cast<float>((m.x - target.PixelLeft()) * TwipsPerPixel);
    y = static_cast<float>((m.y - target.PixelTop()) * TwipsPerPixel);
}

void Holder::Deliver(Control& target, sys::MouseKind kind, int button, int buttons, int shift, float x, float y)
{
    const auto b = static_cast<std::int16_t>(button), bs = static_cast<std::int16_t>(buttons),
               s = static_cast<std::int16_t>(shift);
    switch (kind) {
    case sys::MouseKind::Down:
        toolkit::Dispatch([&] {
            if (target.MouseDown)
                target.MouseDown(b, s, x, y);
        });
        break;
    case sys::MouseKind::Move:
        toolkit::Dispatch([&] {
            if (target.MouseMove)
                target.MouseMove(bs, s, x, y);
        });
        break;
    case sys::MouseKind::Up:
        toolkit::Dispatch([&] {
            if (target.MouseUp)
                target.MouseUp(b, s, x, y);
        });
        break;
    }
}

void Holder::OnMouse(const sys::Mouse& m)
{
    last_ = m;
    float x = 0, y = 0;
    switch (m.kind) {
    case sys::MouseKind::Down: {
        // The press captures the pointer: until the last button comes up, moves and releases come
        // here, wherever the pointer goes.
        if (held_ == 0) {
            pressed_ = HitTest(m.x, m.y);
            Hold();
        }
        held_ |= m.button;
        Local(*pressed_, m, x, y);
        Deliver(*pressed_, m.kind, m.button, m.buttons, m.shift, x, y);
        break;
    }
    case sys::MouseKind::Move: {
        CheckButtons(m.buttons); // the buttons as this move found them
        Control* target = held_ ? pressed_ : HitTest(m.x, m.y);
        Local(*target, m, x, y);
        Deliver(*target, m.kind, m.button, m.buttons, m.shift, x, y);
        break;
    }
    case sys::MouseKind::Up: {
        if (!(held_ & m.button))
            break; // pressed elsewhere
        Control* target = pressed_;
        held_ &= ~m.button;
        const bool own = target == &self_;
        const sys::Box box = own ? sys::Box{0, 0, self_.PixelWidth(), self_.PixelHeight()} : FormPeer::BoxOf(*target);
        const bool click = m.button == 1 && held_ == 0 && Inside(box, m.x, m.y);
        if (held_ == 0) {
            pressed_ = nullptr;
            LetGo();
        }
        Local(*target, m, x, y);
        Deliver(*target, m.kind, m.button, m.buttons, m.shift, x, y);
        if (click)
            toolkit::Dispatch(target->Click);
        break;
    }
    }
}

void Holder::OnCaptureLost()
{
    // Another window took the pointer mid-press (a system dialog, a switch of programs): the press
    // still ends with its release, so a gesture never stays open.
    CheckButtons(0);
}

sys::Handle Holder::OnCursor(int x, int y)
{
    const Control* c = held_ ? pressed_ : HitTest(x, y);
    return CursorOf(*c);
}

} // namespace toolkit::win32
