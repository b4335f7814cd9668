// The form's peer: the program's window, the peers of its controls, and what each event leaves to do.
#include "toolkit/win32/Peers.h"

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
        peer->ApplyGeometry();
    }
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
    unsigned timerId = 0;
    for (Control* c : form_.Controls()) {
        sys::Handle parent = c->Container ? WindowOf(*c->Container) : window_;
        std::unique_ptr<Peer> peer;
        switch (c->kind) {
        case Kind::PictureBox: {
            auto picture = std::make_unique<PicturePeer>(*this, static_cast<PictureBox&>(*c), parent);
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
            peer->Changed(*c, ~0u);
            peers_.push_back(std::move(peer));
        }
    }
    form_.SetPeer(this);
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
    geometryPending_ = false;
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
        p.Picture(picture->Name, 0, 0);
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
    auto it = Timers().find(id);
    if (it != Timers().end())
        win32::Deliver(it->second->Owner().Tick);
}

void FormPeer::OnKey(int code, int shift)
{
    // The keys the toolkit names, by the system's own virtual-key codes.
    const bool named = (code >= vbKeyLeft && code <= vbKeyDown) || code == vbKeyApps || code == vbKeyF10;
    if (!named || !form_.KeyDown)
        return;
    const auto k = static_cast<std::int16_t>(code), s = static_cast<std::int16_t>(shift);
    win32::Deliver([&] { form_.KeyDown(k, s); });
}

void FormPeer::OnMoved(int x, int y)
{
    // Keep the model's position where something else put the window.
    if (geometryPending_)
        return;
    if (Px(form_.Left) != x)
        form_.Left.SetQuietly(static_cast<float>(x * TwipsPerPixel));
    if (Px(form_.Top) != y)
        form_.Top.SetQuietly(static_cast<float>(y * TwipsPerPixel));
}

} // namespace toolkit::win32
