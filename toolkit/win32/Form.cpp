// The form's peer: the program's window, the peers of its controls, and what each event leaves to do.
#include "toolkit/win32/Peers.h"

#include "toolkit/core/Attach.h"
#include "toolkit/core/Decoration.h"
#include "toolkit/core/Reach.h"
#include "toolkit/win32/SmallPeers.h"

#include <algorithm>
#include <map>

namespace toolkit::win32 {

namespace {
std::map<Form*, FormPeer*>& FormPeers()
{
    static std::map<Form*, FormPeer*> peers;
    return peers;
}

class WindowDecorationPainter final : public DecorationPainter {
public:
    explicit WindowDecorationPainter(sys::Painter& p) : p_(p) {}
    void Fill(const PixelRect& r, COLORREF colour) override { p_.Fill(sys::Box{r.x, r.y, r.w, r.h}, colour); }
    void Line(int x1, int y1, int x2, int y2, COLORREF colour, int width) override
    {
        p_.Line(x1, y1, x2, y2, colour, width);
    }

private:
    sys::Painter& p_;
};

// What the form makes for each kind of control: a window for a picture box or a text field, inside the
// window of the control that holds it; the holder of a hotspot or label paints and hit-tests it.
class WindowPeerMaker final : public PeerMaker {
public:
    explicit WindowPeerMaker(FormPeer& form) : form_(form) {}
    std::unique_ptr<Peer> MakePicture(PictureBox& box) override
    {
        auto picture = std::make_unique<PicturePeer>(form_, box, ParentOf(box));
        Windows()[&box] = picture->Window();
        Holders()[&box] = picture.get();
        return picture;
    }
    std::unique_ptr<Peer> MakeText(TextBox& box) override
    {
        auto text = std::make_unique<TextPeer>(box, ParentOf(box));
        Windows()[&box] = text->Window();
        return text;
    }
    std::unique_ptr<Peer> MakeLight(Control& c) override
    {
        if (Holder* holder = form_.HolderOf(c))
            holder->AddLight(c);
        return std::make_unique<LightPeer>(form_);
    }
    std::unique_ptr<Peer> MakeGraphic(Control&) override { return std::make_unique<GraphicPeer>(form_); }
    std::unique_ptr<Peer> MakeTimer(Timer& timer) override
    {
        auto peer = std::make_unique<TimerPeer>(form_.Window(), timer, ++timerId_);
        Timers()[timerId_] = peer.get();
        return peer;
    }

private:
    sys::Handle ParentOf(const Control& c) const { return c.Container ? form_.WindowOf(*c.Container) : form_.Window(); }
    FormPeer& form_;
    unsigned timerId_ = 0;
};
} // namespace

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

FormPeer::FormPeer(Form& form) : Holder(*this, form), form_(form)
{
    const PictureRef& icon = form.Icon;
    SetWindow(sys::CreateForm(this, form.Caption, icon ? icon->Name : std::string()));
    sys::SetParts(window_, this);
    FormPeers()[&form] = this;
}

FormPeer::~FormPeer()
{
    for (Control* c : form_.Controls()) {
        c->SetPeer(nullptr);
        Windows().erase(c);
        Holders().erase(c);
    }
    form_.SetPeer(nullptr);
    sys::SetParts(window_, nullptr);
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

void EventDone()
{
    for (auto& [form, peer] : FormPeers()) {
        peer->PresentDrawings();
        sys::PaintPending();
        peer->ApplyGeometry();
        peer->FollowDpi();
        peer->TellChanges();
    }
}

std::vector<Control*> FormPeer::Described() const
{
    std::vector<Control*> described;
    for (Control* c : form_.Controls())
        if (c->kind == Kind::TextBox || c->kind == Kind::Image || c->kind == Kind::Label || c->kind == Kind::PictureBox)
            described.push_back(c);
    return described;
}

std::string FormPeer::Name() { return AccessibleNameOf(form_); }

std::vector<sys::Part> FormPeer::List()
{
    const Control* focus = Focused();
    std::vector<sys::Part> parts;
    for (Control* c : Described()) {
        sys::Part p;
        p.name = AccessibleNameOf(*c);
        p.description = c->AccessibleDescription;
        if (c->kind == Kind::TextBox)
            p.value = static_cast<TextBox&>(*c).Text;
        p.role = c->kind == Kind::TextBox               ? sys::PartRole::Text
                 : Pressable(*c) || c->MouseDown        ? sys::PartRole::Button
                 : c->kind == Kind::PictureBox          ? sys::PartRole::Panel
                                                        : sys::PartRole::Graphic;
        p.shown = Reachable(form_, *c);
        p.focusable = p.shown && c->TabIndex >= 0;
        p.focused = c == focus;
        p.pressable = Pressable(*c);
        if (p.pressable && p.focusable)
            p.shortcut = "Space";
        const PixelBox b = WindowBox(*c);
        p.box = sys::Box{b.x, b.y, b.w, b.h};
        parts.push_back(std::move(p));
    }
    told_ = parts;
    return parts;
}

void FormPeer::Press(int number)
{
    const std::vector<Control*> described = Described();
    if (number < 1 || static_cast<std::size_t>(number) > described.size())
        return;
    Control& c = *described[static_cast<std::size_t>(number) - 1];
    if (Pressable(c) && Reachable(form_, c))
        toolkit::Press(c);
}

// Once a reader has asked, each event's changes of a name, a description (the swatch's colour) or the
// focus are told, once each.
void FormPeer::TellChanges()
{
    // A picture box shows the mark of its own focus, or of a face it holds, itself.
    const Control* focus = keysInUse_ ? Focused() : nullptr;
    for (Control* c : form_.Controls())
        if (auto* picture = c->kind == Kind::PictureBox ? dynamic_cast<PicturePeer*>(c->GetPeer()) : nullptr)
            picture->Mark(focus);
    if (told_.empty())
        return;
    const std::vector<sys::Part> before = told_;
    const std::vector<sys::Part> now = List();
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        if (now[i].name != before[i].name)
            sys::PartChanged(window_, number, sys::PartChange::Name);
        if (now[i].description != before[i].description)
            sys::PartChanged(window_, number, sys::PartChange::Description);
        if (now[i].focused && !before[i].focused)
            sys::PartChanged(window_, number, sys::PartChange::Focus);
    }
}

Control* FormPeer::Focused() const
{
    if (focused_ && focused_->TabIndex >= 0 && Reachable(form_, *focused_))
        return focused_;
    const std::vector<Control*> stops = TabStops(form_);
    return stops.empty() ? nullptr : stops.front();
}

void FormPeer::MoveFocus(bool next)
{
    if (Control* to = NextStop(form_, Focused(), next)) {
        focused_ = to;
        sys::Invalidate(window_);
    }
}

namespace {
bool ButtonHeld()
{
    for (const auto& [control, holder] : Holders())
        if (holder->Holding())
            return true;
    return false;
}
} // namespace

void FormPeer::OnDpiChanged(int dpi)
{
    // Not while a button is held: a pick or a drag keeps the scale it began with, so the places it
    // saved stay true. Once the button is up, the window follows the monitor it has come back to.
    dpi_ = ButtonHeld() ? -1 : dpi;
    FollowDpi();
}

void FormPeer::FollowDpi()
{
    if (dpi_ == 0 || ButtonHeld())
        return;
    const int scale = backend::WholeScale((dpi_ > 0 ? dpi_ : sys::WindowDpi(window_)) / 96.0);
    dpi_ = 0;
    if (scale == WindowScale())
        return;
    backend::SetWindowScale(scale); // the window keeps its place and grows or shrinks from there
    sys::ScaleTips(window_, scale);
    ApplyGeometry();
    ResumePendingEnd();
}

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

unsigned FormPeer::TipId(const Control& c) const
{
    const auto& all = form_.Controls();
    return static_cast<unsigned>(std::find(all.begin(), all.end(), &c) - all.begin()) + 1;
}

void FormPeer::Attach()
{
    WindowPeerMaker maker(*this);
    AttachPeers(form_, *this, maker, peers_);
    ApplyGeometry();
}

void FormPeer::Changed(Control&, unsigned what)
{
    geometry_.Note(what);
    if (what & ChangeText)
        sys::SetTitle(window_, form_.Caption);
    if (what & ChangeLook)
        sys::Invalidate(window_);
    if (what & ChangePointer)
        CursorNow(*this, form_);
    if (what & ChangeVisible) {
        if (form_.Visible != False) {
            geometry_.Mark();
            ApplyGeometry();
            sys::ShowActive(window_);
        } else {
            sys::Show(window_, false);
        }
    }
    ResumePendingEnd();
}

void FormPeer::ApplyGeometry()
{
    if (!geometry_.Take())
        return;
    sys::Place(window_, sys::Box{Px(form_.Left), Px(form_.Top), std::max(1, form_.PixelWidth()),
                                 std::max(1, form_.PixelHeight())});
}

void FormPeer::PresentDrawings()
{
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
    y = static_cast<float>((m.screenY - Px(form_.Top)) * TwipsPerPixel);
}

void FormPeer::OnPaint(sys::Painter& p)
{
    p.Fill(sys::Box{0, 0, std::max(1, form_.PixelWidth()), std::max(1, form_.PixelHeight())}, form_.BackColor);
    if (const PictureRef& picture = form_.Picture; picture)
        p.Picture(picture->Name, 0, 0, WindowScale());
    WindowDecorationPainter decorations(p);
    for (Control* c : form_.Controls()) {
        if (c->Container || c->Visible == False)
            continue;
        if (c->kind == Kind::TextBox) {
            if (const auto* field = dynamic_cast<const TextPeer*>(c->GetPeer()); field && field->Painted())
                field->Paint(p);
            else
                p.Fill(BoxOf(*c), static_cast<TextBox&>(*c).BackColor); // the row above the edit
        } else {
            PaintDecoration(*c, decorations);
        }
    }
    // The focus mark round the control the keys work on, once they are in use; a picture box, a window
    // of its own, shows it on its own edge. A control inside a panel lies in the panel's window, which
    // the form's paint cannot reach.
    if (const Control* focus = keysInUse_ ? Focused() : nullptr;
        focus && !focus->Container && focus->kind != Kind::PictureBox)
        for (const Dash& d : FocusRing(AroundWithGap(WindowBox(*focus), WindowScale()), WindowScale()))
            p.Fill(sys::Box{d.box.x, d.box.y, d.box.w, d.box.h}, d.colour);
}

void FormPeer::OnMouse(const sys::Mouse& m)
{
    // A press in a painted value field makes it the edit, which takes the press: the window under it
    // sees none. The topmost field first (tR covers the others in hexadecimal mode).
    if (m.kind == sys::MouseKind::Down && m.button == 1 && !Holding()) {
        const std::vector<Control*>& controls = form_.Controls();
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            Control* c = *it;
            if (c->kind != Kind::TextBox || c->Container || c->Visible == False || c->Enabled == False)
                continue;
            auto* field = dynamic_cast<TextPeer*>(c->GetPeer());
            const sys::Box b = BoxOf(*c);
            if (field && field->Painted() && m.x >= b.x && m.y >= b.y && m.x < b.x + b.w && m.y < b.y + b.h) {
                field->Edit(m.x - b.x, m.y - b.y);
                ResumePendingEnd();
                return;
            }
        }
    }
    Holder::OnMouse(m);
}

void FormPeer::OnActivate() { Dispatch(form_.Activate); }

// A close request and the end of the session unload the window at once, even while a handler waits
// on a message box, and show nothing: nobody may be there to answer a box.
void FormPeer::OnClose() { backend::Quit(EndSession(form_, vbFormControlMenu)); }

void FormPeer::OnEndSession() { backend::Quit(EndSession(form_, vbAppWindows)); }

// Nothing shows the program any more: it unloads, saving what it keeps, and ends.
void FormPeer::OnGone() { backend::Quit(EndSession(form_, vbAppTaskManager)); }

void FormPeer::OnTimer(unsigned id)
{
    if (id == WatchTimer) {
        Holder::OnTimer(id);
        return;
    }
    auto it = Timers().find(id);
    if (it != Timers().end())
        Dispatch(it->second->Owner().Tick);
}

namespace {
// The keys the toolkit names, by the system's own virtual-key codes; 0 for any other. + and - on the
// main keys are those of the keypad.
std::int16_t KeyCodeOf(int code)
{
    constexpr int OemPlus = 0xBB, OemMinus = 0xBD;
    if (code >= 'A' && code <= 'Z')
        return static_cast<std::int16_t>(code);
    switch (code) {
    case vbKeyReturn:
    case vbKeyEscape:
    case vbKeySpace:
    case vbKeyLeft:
    case vbKeyUp:
    case vbKeyRight:
    case vbKeyDown:
    case vbKeyApps:
    case vbKeyAdd:
    case vbKeySubtract:
    case vbKeyF1:
    case vbKeyF10:
        return static_cast<std::int16_t>(code);
    case OemPlus:
        return vbKeyAdd;
    case OemMinus:
        return vbKeySubtract;
    default:
        return 0;
    }
}
} // namespace

void FormPeer::OnKey(int code, int shift)
{
    CheckHeldButtons(); // a key during a pick whose release was lost ends the pick first
    if (!std::exchange(keysInUse_, true))
        sys::Invalidate(window_); // the focus mark shows from now on
    constexpr int TabKey = 9;
    if (code == TabKey && (shift & vbCtrlMask) == 0) {
        MoveFocus((shift & vbShiftMask) == 0);
        TellChanges();
        return;
    }
    const std::int16_t k = KeyCodeOf(code), s = static_cast<std::int16_t>(shift);
    if (k == 0)
        return;
    // The focused control hears the key first, as on a desktop: its own KeyDown, else Space and Enter
    // press it; any other key is the window's.
    if (Control* focus = Focused(); focus && focus->KeyDown) {
        Dispatch([&] { focus->KeyDown(k, s); });
    } else if (focus && focus->Click && (k == vbKeySpace || k == vbKeyReturn) && (s & vbCtrlMask) == 0) {
        Dispatch(focus->Click);
    } else if (form_.KeyDown) {
        Dispatch([&] { form_.KeyDown(k, s); });
    }
}

void FormPeer::OnMoved(int x, int y)
{
    // Keep the model's position where something else put the window.
    if (geometry_.Pending())
        return;
    if (Px(form_.Left) != x)
        form_.Left.SetQuietly(static_cast<float>(x * TwipsPerPixel));
    if (Px(form_.Top) != y)
        form_.Top.SetQuietly(static_cast<float>(y * TwipsPerPixel));
}

} // namespace toolkit::win32
