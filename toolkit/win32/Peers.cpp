/*
 * Ties the toolkit's controls to real windows: each control gets a peer that pushes changed
 * properties to the system, and input from the system comes back as calls to the program's
 * handlers. Attach builds the peers in the order of the form's list and registers them in maps
 * that the lookups, the drawing calls and the timers share. Picture boxes and the form hold
 * windowless controls and work out which one a mouse event belongs to. Handlers run through
 * Deliver, which catches an exception raised while the system is calling in and keeps it until
 * RethrowPending or the outermost Deliver can throw it on. Drawings and form moves are only noted
 * during an event; EventDone carries them out.
 */
#include "toolkit/win32/Peers.h"

#include "toolkit/core/Backend.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

namespace toolkit::win32 {

namespace {
// How many Deliver calls are running inside one another. Above zero, a handler of the program is
// on the stack, so there is somewhere for a kept exception to go.
int depth = 0;
long presents = 0;
std::exception_ptr pending; // an end asked for by an event delivered inside a system call

// Filled by FormPeer's constructor and emptied by its destructor, so a form that is not found here
// has no window.
std::map<Form*, FormPeer*>& FormPeers()
{
    static std::map<Form*, FormPeer*> peers;
    return peers;
}

using backend::FontPixels;
using backend::Px;

// The right and bottom edges lie outside: a box at x 10 with width 5 takes 10 to 14. Neighbours
// that touch never both claim a pixel, and an empty box claims none.
bool Inside(const sys::Box& b, int x, int y) { return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h; }

// A hidden or disabled control lets the pointer through to whatever lies under it.
bool TakesPointer(const Control& c) { return c.Visible != False && c.Enabled != False; }

// Shows the pointer image at once when the pointer is over the control, or the control holds it.
void CursorNow(FormPeer& form, const Control& c)
{
    Holder* holder = form.HolderOf(c);
    if (!holder)
        return;
    int x, y;
    // While a press is held, only the pressed control may set the image, wherever the pointer is.
    // Otherwise PointerIn must succeed before x and y are read, and the hit test makes sure no
    // other control lies on top at that point.
    if (holder->Holding() ? holder->Pressed(c) : sys::PointerIn(holder->Window(), x, y) && holder->HitTest(x, y) == &c)
        sys::SetCursor(CursorOf(c));
}

// Hotspots and labels: no window, a tooltip over their part of the holder's window.
class LightPeer final : public Peer {
public:
    explicit LightPeer(FormPeer& form) : form_(form) {}
    void Changed(Control& c, unsigned what) override
    {
        if (what & (ChangeToolTip | ChangeGeometry | ChangeVisible)) {
            const sys::Box box = FormPeer::BoxOf(c);
            // A hidden control has no window to hide its tooltip with it, so its tip is set to
            // empty text instead.
            const std::string tip = c.Visible != False ? c.ToolTipText.Get() : std::string();
            // The system is called only for a new text, or for a new place while there is a text.
            // Moving a control without a tip costs nothing, and its place is sent once it gets
            // one.
            if (tip != tip_ || (!tip.empty() && box != box_)) {
                sys::SetTip(form_.WindowOf(c), form_.TipId(c), &box, tip);
                tip_ = tip;
                box_ = box;
            }
        }
        if (what & ChangePointer)
            CursorNow(form_, c);
        RethrowPending();
    }

private:
    FormPeer& form_;
    std::string tip_;
    sys::Box box_;
};

// Where a shape or a line paints in its holder's client area.
sys::Box Extent(const Control& c)
{
    // The area must cover all that OnPaint draws, or a moved line leaves traces. The margin is the
    // full width on each side, plus one for the end pixel: a line from x 10 to 30 of width 3 gives
    // a box from 7 that is 27 wide, so it reaches 33.
    if (c.kind != Kind::Line)
        return FormPeer::BoxOf(c);
    const auto& l = static_cast<const toolkit::Line&>(c);
    const int w = std::max(1, l.BorderWidth.Get());
    const int x1 = Px(l.X1), y1 = Px(l.Y1), x2 = Px(l.X2), y2 = Px(l.Y2);
    return sys::Box{std::min(x1, x2) - w, std::min(y1, y2) - w, std::abs(x2 - x1) + 2 * w + 1,
                    std::abs(y2 - y1) + 2 * w + 1};
}

// Shapes and lines are painted by the window that holds them, under its other controls; a change
// repaints where the control was and where it is.
class GraphicPeer final : public Peer {
public:
    explicit GraphicPeer(FormPeer& form) : form_(form) {}
    // The flags are ignored: whatever changed, both the old and the new area are repainted. When
    // nothing moved, the second call is spared.
    void Changed(Control& c, unsigned) override
    {
        sys::Handle window = form_.WindowOf(c);
        if (!window)
            return;
        const sys::Box now = Extent(c);
        sys::Invalidate(window, &now);
        if (painted_.w > 0 && painted_ != now)
            sys::Invalidate(window, &painted_);
        painted_ = now;
    }

private:
    FormPeer& form_;
    sys::Box painted_;
};

// A picture box is both a peer and a holder: it has its own window and may contain windowless
// controls. Its drawing lives in image_, which is made at the first use and not with the window.
class PicturePeer final : public Peer, public Holder {
public:
    PicturePeer(FormPeer& form, PictureBox& box, sys::Handle parent) : Holder(form, box), box_(box)
    {
        SetWindow(sys::CreatePicture(parent, this));
    }
    ~PicturePeer() override
    {
        sys::FreeImage(image_);
        sys::Destroy(window_);
    }
    void Changed(Control&, unsigned what) override
    {
        if (what & ChangeGeometry)
            sys::Place(window_, sys::Box{box_.PixelLeft(), box_.PixelTop(), box_.PixelWidth(), box_.PixelHeight()});
        // This one flag brings both Visible and Enabled up to date, here and in TextPeer.
        if (what & ChangeVisible) {
            sys::Show(window_, box_.Visible != False);
            sys::Enable(window_, box_.Enabled != False);
        }
        if (what & ChangeToolTip)
            sys::SetTip(window_, 0, nullptr, box_.ToolTipText);
        if (what & ChangePointer)
            CursorNow(owner_, box_);
        if ((what & ChangeSurface) && image_.dc)
            Clear(); // a new colour, or Cls: the drawing starts again from the colour alone
        if (what & (ChangeLook | ChangeSurface))
            sys::Invalidate(window_);
        RethrowPending();
    }
    // Makes the image when it is first asked for and again whenever the box's size has changed, so
    // a resize starts the drawing over from the background colour. Sizes below one pixel count as
    // one. Gives null when the image cannot be made, which callers must check.
    sys::Image* Image()
    {
        const int w = std::max(1, box_.PixelWidth()), h = std::max(1, box_.PixelHeight());
        if (image_.w != w || image_.h != h) {
            if (!sys::MakeImage(image_, w, h))
                return nullptr;
            Clear();
        }
        return &image_;
    }
    void Drawn() { drawn_ = true; }
    void Present()
    {
        // Drawing calls only raise the flag, so many lines in one event cost one comparison and at
        // most one copy to the window.
        if (!drawn_ || !image_.bits)
            return;
        drawn_ = false;
        const std::size_t n = static_cast<std::size_t>(image_.w) * image_.h;
        // A handler often draws the same picture again. Comparing the pixels with those last sent
        // avoids a needless copy and the flicker that may come with it.
        if (shown_.size() == n && std::equal(shown_.begin(), shown_.end(), image_.bits))
            return; // the window already shows this
        shown_.assign(image_.bits, image_.bits + n);
        sys::Present(window_, image_);
        ++presents;
    }
    void OnPaint(sys::Painter& painter) override
    {
        if (image_.dc && box_.AutoRedraw != False) {
            painter.Copy(image_, 0, 0); // the box keeps its drawing
            return;
        }
        painter.Fill(sys::Box{0, 0, std::max(1, box_.PixelWidth()), std::max(1, box_.PixelHeight())}, box_.BackColor);
        if (const PictureRef& picture = box_.Picture; picture)
            painter.Picture(picture->Name, 0, 0);
        if (image_.dc) {
            // What covered the box took its drawing with it, until the program draws again.
            Clear();
            // Clear has marked the drawing as changed. Recording its pixels as already shown makes
            // the next Present find no difference, so it does not cover the picture painted just
            // above with plain colour; the first real drawing does differ and is sent.
            shown_.assign(image_.bits, image_.bits + static_cast<std::size_t>(image_.w) * image_.h);
        }
    }

private:
    void Clear()
    {
        sys::FillImage(image_, box_.BackColor);
        drawn_ = true;
    }
    PictureBox& box_;
    sys::Image image_;
    std::vector<std::uint32_t> shown_; // what the window shows of the drawing
    bool drawn_ = false;
};

// The rows by which the edit window starts below the top of its field.
constexpr int TextTop = 1;

int Align(const TextBox& box) { return box.Alignment == vbCenter ? 2 : box.Alignment == vbRightJustify ? 1 : 0; }

class TextPeer final : public Peer, public sys::Client {
public:
    TextPeer(TextBox& box, sys::Handle parent)
        : box_(box), parent_(parent), window_(sys::CreateEdit(parent, this, Align(box)))
    {
    }
    ~TextPeer() override { sys::Destroy(window_); }
    sys::Handle Window() const { return window_; }
    void Changed(Control&, unsigned what) override
    {
        if (what & (ChangeGeometry | ChangeVisible | ChangeLook)) {
            // The field's text sits one pixel below its top, as on Linux: the edit starts there, and the
            // holder paints the row above it in the field's colour.
            const sys::Box field = FormPeer::BoxOf(box_);
            // A field at y 10 with height 20 gives an edit at y 11 with height 19. Row 10 belongs
            // to the parent window, hence the repaint of the parent here, and of the field's old
            // place after a move.
            sys::Place(window_, sys::Box{field.x, field.y + TextTop, field.w, std::max(1, field.h - TextTop)});
            sys::Invalidate(parent_, &field);
            if (shownField_.w > 0 && shownField_ != field)
                sys::Invalidate(parent_, &shownField_);
            shownField_ = field;
        }
        if (what & ChangeVisible) {
            sys::Show(window_, box_.Visible != False);
            sys::Enable(window_, box_.Enabled != False);
        }
        if (what & ChangeLook) {
            sys::EditLook look;
            look.font = box_.FontName;
            look.pixels = FontPixels(box_.FontSize);
            look.back = box_.BackColor;
            look.fore = box_.ForeColor;
            look.align = Align(box_);
            look.border = box_.BorderStyle != 0;
            sys::SetEditLook(window_, look);
        }
        // Text that the user typed is already in the edit. Setting it again would disturb the
        // caret and the selection, so only text that differs from shown_ is sent.
        if ((what & ChangeText) && box_.Text.Get() != shown_) {
            shown_ = box_.Text;
            sys::SetEditText(window_, shown_);
        }
        RethrowPending();
    }
    void OnTextEdited(const std::string& text) override
    {
        // shown_ is updated before the model, so a Changed that followed from this would find both
        // equal and leave the edit alone.
        shown_ = text;
        box_.Text.SetQuietly(text);
    }

private:
    TextBox& box_;
    sys::Handle parent_;
    sys::Handle window_;
    std::string shown_;
    sys::Box shownField_;
};

// Keeps a system timer in step with Enabled and Interval. An interval of zero or less counts as
// stopped, even when the timer is enabled.
class TimerPeer final : public Peer {
public:
    TimerPeer(sys::Handle window, Timer& timer, unsigned id) : window_(window), timer_(timer), id_(id) {}
    ~TimerPeer() override { sys::StopTimer(window_, id_); }
    Timer& Owner() const { return timer_; }
    void Changed(Control&, unsigned) override
    {
        if (timer_.Enabled != False && timer_.Interval > 0) {
            // Starting a running system timer begins its wait afresh. Without this test, setting
            // the same interval again and again would put off the tick each time.
            if (!running_ || interval_ != timer_.Interval) {
                sys::StartTimer(window_, id_, static_cast<unsigned>(timer_.Interval.Get()));
                running_ = true;
                interval_ = timer_.Interval;
            }
        } else if (running_) {
            sys::StopTimer(window_, id_);
            running_ = false;
        }
    }

private:
    sys::Handle window_;
    Timer& timer_;
    unsigned id_;
    bool running_ = false;
    int interval_ = 0;
};

// Holds only controls with a window of their own, which are picture boxes and text boxes. For the
// others, WindowOf falls back on the window of their holder.
std::map<const Control*, sys::Handle>& Windows()
{
    static std::map<const Control*, sys::Handle> windows;
    return windows;
}
// Only picture boxes may be entered here: BoxImage, BoxDrawn and PresentDrawings cast what they
// find to PicturePeer without a check.
std::map<const Control*, Holder*>& Holders()
{
    static std::map<const Control*, Holder*> holders;
    return holders;
}
std::map<unsigned, TimerPeer*>& Timers()
{
    static std::map<unsigned, TimerPeer*> timers;
    return timers;
}
} // namespace

// Runs one handler for an event from the system. An exception must not pass through the system's
// own frames, so it is caught and kept. With an outer handler still running, its next call that
// ends in RethrowPending throws it there; if none does, the outermost Deliver hands it to
// Dispatch. While an end is waiting or under way, further events are dropped.
void Deliver(const std::function<void()>& handler)
{
    if (pending || Ending())
        return;
    ++depth;
    try {
        Dispatch(handler);
    } catch (...) {
        pending = std::current_exception(); // the dispatch of an event nested in another's system call
    }
    --depth;
    if (depth == 0 && pending) {
        // The handler that made the call has run out without meeting the end: it is ended here.
        std::exception_ptr end = std::exchange(pending, nullptr);
        Dispatch([end] { std::rethrow_exception(end); });
    }
}

// Peers call this after their system calls, when control is about to return to the program's code
// and throwing is possible again. The kept exception is cleared before it is thrown, so it is
// raised once. Outside a handler it does nothing.
void RethrowPending()
{
    if (pending && depth > 0)
        std::rethrow_exception(std::exchange(pending, nullptr));
}

// Null when the box has no peer, before Attach or after its form's peer is gone, and when its
// image could not be made.
sys::Image* BoxImage(PictureBox& box)
{
    auto it = Holders().find(&box);
    return it == Holders().end() ? nullptr : static_cast<PicturePeer*>(it->second)->Image();
}

long Presents() { return presents; }

void BoxDrawn(PictureBox& box)
{
    if (auto it = Holders().find(&box); it != Holders().end())
        static_cast<PicturePeer*>(it->second)->Drawn();
}

// Null means that the control asks for no image of its own; CursorNow passes that on as it is.
sys::Handle CursorOf(const Control& c)
{
    const PictureRef& icon = c.MouseIcon;
    if (c.MousePointer == vbCustom && icon)
        return sys::CursorFromResource(icon->Name);
    return nullptr;
}

// Searches from the last control added to the first, since later ones lie on top. The holder's own
// control is the fallback, so the result is never null.
Control* Holder::HitTest(int x, int y) const
{
    for (auto it = light_.rbegin(); it != light_.rend(); ++it)
        if (TakesPointer(**it) && Inside(FormPeer::BoxOf(**it), x, y))
            return *it;
    return &self_;
}

// Turns a point in the holder's window into one measured from the target's corner. Only a picture
// box in pixel scale gets plain pixels for itself; the controls it holds still get twips. A label
// at pixel 20 with the pointer at 25 gets 5 times TwipsPerPixel.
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
    // Down and Up report the one button that changed, Move reports all that are held. The lambdas
    // capture these locals by reference, so a handler must have run before this method returns.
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
    // Kept for OnCaptureLost, which gets no position and must report the last one known.
    last_ = m;
    float x = 0, y = 0;
    switch (m.kind) {
    case sys::MouseKind::Down: {
        // The press captures the pointer: until the last button comes up, moves and releases come
        // here, wherever the pointer goes.
        if (held_ == 0) {
            // The target is chosen at the first button only. Further buttons pressed during the
            // same gesture go to that control too, even when the pointer is over another.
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
        // Settled before the MouseUp handler runs, because that may move or resize the control.
        // Only button 1 clicks, and only as the last one let go: with 1 and 2 down held_ is 3, and
        // releasing 1 leaves 2, so no click follows.
        const bool click = m.button == 1 && held_ == 0 && Inside(box, m.x, m.y);
        // The press is cleared before the capture is given up. A loss of capture reported during
        // that call then finds nothing held, and the release is not delivered twice.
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
    // The state is emptied before any handler runs, so a handler that leads to new mouse events
    // meets a finished press. A held value of 5 sends a release for button 1 and then for 4, and
    // no click.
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

// The base gets a reference to an object still being built, so it may store it but not use it. The
// form is registered after its window exists, and PeerOf answers null for it until then.
FormPeer::FormPeer(Form& form) : Holder(*this, form), form_(form)
{
    const PictureRef& icon = form.Icon;
    SetWindow(sys::CreateForm(this, form.Caption, icon ? icon->Name : std::string()));
    FormPeers()[&form] = this;
}

FormPeer::~FormPeer()
{
    // The controls outlive their peers, so each is cut loose first; a property set later must not
    // reach a deleted peer.
    for (Control* c : form_.Controls()) {
        c->SetPeer(nullptr);
        Windows().erase(c);
        Holders().erase(c);
    }
    form_.SetPeer(nullptr);
    // This has to come before the form's window is destroyed, also because the timer peers stop
    // their timers on that window.
    peers_.clear(); // the children's windows first
    Timers().clear();
    sys::Destroy(window_);
    FormPeers().erase(&form_);
}

FormPeer* PeerOf(Form& form)
{
    auto it = FormPeers().find(&form);
    return it == FormPeers().end() ? nullptr : it->second;
}

// Carries out what the event left waiting. Each box is brought up to date before its form moves.
void EventDone()
{
    for (auto& [form, peer] : FormPeers()) {
        peer->PresentDrawings();
        peer->ApplyGeometry();
    }
}

// The window a control shows in: its own, or else that of its holder. Null when its container is
// not a registered picture box.
sys::Handle FormPeer::WindowOf(const Control& c) const
{
    if (&c == &form_)
        return window_;
    auto it = Windows().find(&c);
    if (it != Windows().end())
        return it->second;
    if (Holder* holder = HolderOf(c))
        return holder->Window();
    return nullptr;
}

Holder* FormPeer::HolderOf(const Control& c) const
{
    if (&c == &form_)
        return const_cast<FormPeer*>(this);
    // This must come before the look at Container: a picture box inside another handles its own
    // pointer and not its parent's.
    if (auto it = Holders().find(&c); it != Holders().end())
        return it->second; // a picture box holds itself
    if (!c.Container)
        return const_cast<FormPeer*>(this);
    auto it = Holders().find(c.Container);
    return it == Holders().end() ? nullptr : it->second;
}

sys::Box FormPeer::BoxOf(const Control& c)
{
    return sys::Box{c.PixelLeft(), c.PixelTop(), c.PixelWidth(), c.PixelHeight()};
}

// The place in the form's list plus one, which leaves 0 for the tip that a picture box sets on its
// whole window. The list must keep its order while tips are in use, or an id would name another
// control.
unsigned FormPeer::TipId(const Control& c) const
{
    const auto& all = form_.Controls();
    return static_cast<unsigned>(std::find(all.begin(), all.end(), &c) - all.begin()) + 1;
}

void FormPeer::Attach()
{
    unsigned timerId = 0;
    // A picture box must come before its contents in this list. Until it is registered, a lookup
    // does not find its window, and a child could be given the form's window as its parent. The
    // same order decides which windowless control lies on top.
    for (Control* c : form_.Controls()) {
        sys::Handle parent = c->Container ? WindowOf(*c->Container) : window_;
        std::unique_ptr<Peer> peer;
        switch (c->kind) {
        case Kind::PictureBox: {
            auto picture = std::make_unique<PicturePeer>(*this, static_cast<PictureBox&>(*c), parent);
            // Both entries are needed before the first Changed below, which looks up the control's
            // window and holder.
            Windows()[c] = picture->Window();
            Holders()[c] = picture.get();
            peer = std::move(picture);
            break;
        }
        case Kind::TextBox: {
            auto text = std::make_unique<TextPeer>(static_cast<TextBox&>(*c), parent);
            Windows()[c] = text->Window();
            peer = std::move(text);
            break;
        }
        case Kind::Image:
        case Kind::Label:
            if (Holder* holder = HolderOf(*c))
                holder->AddLight(*c);
            peer = std::make_unique<LightPeer>(*this);
            break;
        case Kind::Shape:
        case Kind::Line:
            peer = std::make_unique<GraphicPeer>(*this);
            break;
        case Kind::Timer: {
            auto timer = std::make_unique<TimerPeer>(window_, static_cast<Timer&>(*c), ++timerId);
            Timers()[timerId] = timer.get();
            peer = std::move(timer);
            break;
        }
        case Kind::Form:
            break;
        }
        if (peer) {
            c->SetPeer(peer.get());
            // All flags set: the new window takes over every property at once, whatever was set
            // before it existed.
            peer->Changed(*c, ~0u);
            peers_.push_back(std::move(peer));
        }
    }
    form_.SetPeer(this);
    // The form comes last, so that a visible one appears with its controls in place. A hidden one
    // is not placed by this call, which is why ApplyGeometry follows.
    Changed(form_, ~0u);
    ApplyGeometry();
}

void FormPeer::Changed(Control&, unsigned what)
{
    // A pick move sets Left and then Top: the window moves once, when the event is done.
    if (what & ChangeGeometry)
        geometryPending_ = true;
    if (what & ChangeText)
        sys::SetTitle(window_, form_.Caption);
    if (what & ChangeLook)
        sys::Invalidate(window_);
    if (what & ChangePointer)
        CursorNow(*this, form_);
    if (what & ChangeVisible) {
        if (form_.Visible != False) {
            // Forces the placement before the window is shown, so it does not appear at its old
            // position and then jump.
            geometryPending_ = true;
            ApplyGeometry();
            sys::ShowActive(window_);
        } else {
            sys::Show(window_, false);
        }
    }
    RethrowPending();
}

void FormPeer::ApplyGeometry()
{
    if (!geometryPending_)
        return;
    // Cleared before the call, so a move reported while the window is being placed is not ignored
    // by OnMoved, and a position that the system altered reaches the model.
    geometryPending_ = false;
    sys::Place(window_, sys::Box{Px(form_.Left), Px(form_.Top), std::max(1, form_.PixelWidth()),
                                 std::max(1, form_.PixelHeight())});
}

void FormPeer::PresentDrawings()
{
    // The map spans the boxes of all forms. When EventDone comes to a second form, the boxes
    // already presented have their flag down and are passed over.
    for (auto& [control, holder] : Holders())
        if (control != &form_ && control->kind == Kind::PictureBox)
            static_cast<PicturePeer*>(holder)->Present();
}

void FormPeer::Local(const Control& target, const sys::Mouse& m, float& x, float& y) const
{
    if (&target != &form_) {
        Holder::Local(target, m, x, y);
        return;
    }
    // From the pointer's screen position and where the window is meant to be, so a drag does not
    // jitter while an earlier move is still on its way.
    x = static_cast<float>((m.screenX - Px(form_.Left)) * TwipsPerPixel);
    // If a drag has just set the form's left edge from pixel 100 to 110 while the window is still
    // at 100, a pointer at screen pixel 130 counts as 20 and not 30; the y axis works alike.
    y = static_cast<float>((m.screenY - Px(form_.Top)) * TwipsPerPixel);
}

void FormPeer::OnPaint(sys::Painter& p)
{
    p.Fill(sys::Box{0, 0, std::max(1, form_.PixelWidth()), std::max(1, form_.PixelHeight())}, form_.BackColor);
    if (const PictureRef& picture = form_.Picture; picture)
        p.Picture(picture->Name, 0, 0);
    // Painted in the list's order, so later shapes cover earlier ones. Controls inside a container
    // are left out, since they do not lie in this window.
    for (Control* c : form_.Controls()) {
        if (c->Container || c->Visible == False)
            continue;
        if (c->kind == Kind::TextBox) {
            p.Fill(BoxOf(*c), static_cast<TextBox&>(*c).BackColor); // the row above the edit
        } else if (c->kind == Kind::Shape) {
            const auto& s = static_cast<Shape&>(*c);
            if (s.FillStyle == 0)
                p.Fill(BoxOf(s), s.FillColor);
        } else if (c->kind == Kind::Line) {
            const auto& l = static_cast<toolkit::Line&>(*c);
            // Upright and level lines are filled as rectangles. At x 50, width 3 covers 49 to 51
            // and width 2 covers 49 to 50; from y 10 to 20 it is 11 rows high. When both ends
            // coincide, the first branch draws a bar one row high.
            const int w = std::max(1, l.BorderWidth.Get());
            const int x1 = Px(l.X1), y1 = Px(l.Y1), x2 = Px(l.X2), y2 = Px(l.Y2);
            // A wide line is centred on its path, as the system's pens are; its end points included.
            if (x1 == x2)
                p.Fill(sys::Box{x1 - w / 2, std::min(y1, y2), w, std::abs(y2 - y1) + 1}, l.BorderColor);
            else if (y1 == y2)
                p.Fill(sys::Box{std::min(x1, x2), y1 - w / 2, std::abs(x2 - x1) + 1, w}, l.BorderColor);
            else
                p.Line(x1, y1, x2, y2, l.BorderColor, w);
        }
    }
}

void FormPeer::OnActivate() { win32::Deliver(form_.Activate); }

// A close request and the end of the session unload the window at once, even while a handler waits
// on a message box, and show nothing: nobody may be there to answer a box.
void FormPeer::OnClose() { backend::Quit(EndSession(form_, vbFormControlMenu)); }

void FormPeer::OnEndSession() { backend::Quit(EndSession(form_, vbAppWindows)); }

void FormPeer::OnTimer(unsigned id)
{
    // A tick may still be queued when its timer is gone, so an unknown id is ignored.
    auto it = Timers().find(id);
    if (it != Timers().end())
        win32::Deliver(it->second->Owner().Tick);
}

void FormPeer::OnKey(int code, int shift)
{
    // The keys the toolkit names, by the system's own virtual-key codes.
    if (code < vbKeyLeft || code > vbKeyDown || !form_.KeyDown)
        return;
    const auto k = static_cast<std::int16_t>(code), s = static_cast<std::int16_t>(shift);
    win32::Deliver([&] { form_.KeyDown(k, s); });
}

void FormPeer::OnMoved(int x, int y)
{
    // Keep the model's position where something else put the window.
    if (geometryPending_)
        return;
    // Compared in pixels, so a position in twips that already falls on this pixel keeps its exact
    // value and is not rounded to a whole one.
    if (Px(form_.Left) != x)
        form_.Left.SetQuietly(static_cast<float>(x * TwipsPerPixel));
    if (Px(form_.Top) != y)
        form_.Top.SetQuietly(static_cast<float>(y * TwipsPerPixel));
}

} // namespace toolkit::win32
