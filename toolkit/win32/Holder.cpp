// The window that holds controls without windows: their hit test, the pointer's capture and events.
#include "toolkit/win32/Peers.h"

#include "toolkit/win32/SmallPeers.h"

#include <utility>

namespace toolkit::win32 {

sys::Handle CursorOf(const Control& c)
{
    const PictureRef& icon = c.MouseIcon;
    if (c.MousePointer == vbCustom && icon)
        return sys::CursorFromResource(icon->Name, WindowScale());
    return nullptr;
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
        win32::Deliver([&] {
            if (target.MouseDown)
                target.MouseDown(b, s, x, y);
        });
        break;
    case sys::MouseKind::Move:
        win32::Deliver([&] {
            if (target.MouseMove)
                target.MouseMove(bs, s, x, y);
        });
        break;
    case sys::MouseKind::Up:
        win32::Deliver([&] {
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
            sys::Capture(window_);
        }
        held_ |= m.button;
        Local(*pressed_, m, x, y);
        Deliver(*pressed_, m.kind, m.button, m.buttons, m.shift, x, y);
        break;
    }
    case sys::MouseKind::Move: {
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
            sys::ReleaseCapture();
        }
        Local(*target, m, x, y);
        Deliver(*target, m.kind, m.button, m.buttons, m.shift, x, y);
        if (click)
            win32::Deliver(target->Click);
        break;
    }
    }
}

void Holder::OnCaptureLost()
{
    // Another window took the pointer mid-press (a system dialog, a switch of programs): the press
    // still ends with its release, so a gesture never stays open.
    if (held_ == 0 || !pressed_)
        return;
    Control* target = std::exchange(pressed_, nullptr);
    const int held = std::exchange(held_, 0);
    for (int button : {1, 2, 4})
        if (held & button) {
            float x, y;
            Local(*target, last_, x, y);
            Deliver(*target, sys::MouseKind::Up, button, 0, last_.shift, x, y);
        }
}

sys::Handle Holder::OnCursor(int x, int y)
{
    const Control* c = held_ ? pressed_ : HitTest(x, y);
    return CursorOf(*c);
}

} // namespace toolkit::win32
