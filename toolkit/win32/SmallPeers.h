// The peers of the small controls, which only the form peer makes: hotspots and labels, shapes and
// lines, picture boxes, text fields and timers; and the tables by which the form peer finds them.
// Private to the backend's peer files.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/core/Backend.h"
#include "toolkit/core/Decoration.h"
#include "toolkit/core/Reach.h"
#include "toolkit/core/TimerPeer.h"
#include "toolkit/win32/Peers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace toolkit::win32 {

using backend::FontPixels;
using backend::Px;

extern long presents; // how many times a drawing has been copied onto its window

inline bool Inside(const sys::Box& b, int x, int y) { return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h; }

inline bool TakesPointer(const Control& c) { return c.Visible != False && c.Enabled != False; }

// Shows the pointer image at once when the pointer is over the control, or the control holds it.
void CursorNow(FormPeer& form, const Control& c);

// Hotspots and labels: no window, a tooltip over their part of the holder's window.
class LightPeer final : public Peer {
public:
    explicit LightPeer(FormPeer& form) : form_(form) {}
    void Changed(Control& c, unsigned what) override
    {
        if (what & (ChangeToolTip | ChangeGeometry | ChangeVisible)) {
            const sys::Box box = FormPeer::BoxOf(c);
            const std::string tip = c.Visible != False ? c.ToolTipText.Get() : std::string();
            if (tip != tip_ || (!tip.empty() && box != box_)) {
                sys::SetTip(form_.WindowOf(c), form_.TipId(c), &box, tip);
                tip_ = tip;
                box_ = box;
            }
        }
        if (what & ChangePointer)
            CursorNow(form_, c);
        ResumePendingEnd();
    }

private:
    FormPeer& form_;
    std::string tip_;
    sys::Box box_;
};

// Where a shape or a line paints in its holder's client area.
inline sys::Box Extent(const Control& c)
{
    const PixelRect r = DecorationBounds(c);
    return sys::Box{r.x, r.y, r.w, r.h};
}

// Shapes and lines are painted by the window that holds them, under its other controls; a change
// repaints where the control was and where it is.
class GraphicPeer final : public Peer {
public:
    explicit GraphicPeer(FormPeer& form) : form_(form) {}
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
        if (what & (ChangeLook | ChangeSurface)) {
            // A box that shows only its colour (the preview swatch, on every move of a pick) takes it at
            // once, without the round trips of a paint.
            if (!image_.dc && !box_.Picture.Get() && light_.empty() && !marked_)
                sys::FillWindow(window_, box_.BackColor);
            else
                sys::Invalidate(window_);
        }
        ResumePendingEnd();
    }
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
        if (!drawn_ || !image_.bits)
            return;
        drawn_ = false;
        const std::size_t n = static_cast<std::size_t>(image_.w) * image_.h;
        if (shown_.size() == n && std::equal(shown_.begin(), shown_.end(), image_.bits))
            return; // the window already shows this
        shown_.assign(image_.bits, image_.bits + n);
        if (marked_)
            sys::Invalidate(window_); // the paint puts the mark over the drawing
        else
            sys::Present(window_, image_);
        ++presents;
    }
    // The focus mark of the box, on its own edge over what it shows, or of a face it holds, round it.
    void Mark(const Control* focus)
    {
        if (focus != &box_ && (!focus || focus->Container != &box_))
            focus = nullptr;
        if (std::exchange(marked_, focus) != focus)
            sys::Invalidate(window_);
    }
    void OnPaint(sys::Painter& painter) override
    {
        if (image_.dc && box_.AutoRedraw != False) {
            painter.Copy(image_, 0, 0); // the box keeps its drawing
            PaintMark(painter);
            return;
        }
        painter.Fill(sys::Box{0, 0, std::max(1, box_.PixelWidth()), std::max(1, box_.PixelHeight())}, box_.BackColor);
        if (const PictureRef& picture = box_.Picture; picture)
            painter.Picture(picture->Name, 0, 0, WindowScale());
        if (image_.dc) {
            // What covered the box took its drawing with it, until the program draws again.
            Clear();
            shown_.assign(image_.bits, image_.bits + static_cast<std::size_t>(image_.w) * image_.h);
        }
        PaintMark(painter);
    }

private:
    void PaintMark(sys::Painter& painter) const
    {
        if (!marked_)
            return;
        const PixelBox ring =
            marked_ == &box_ ? PixelBox{0, 0, box_.PixelWidth(), box_.PixelHeight()}
                             : AroundWithGap(PixelBox{marked_->PixelLeft(), marked_->PixelTop(), marked_->PixelWidth(),
                                                      marked_->PixelHeight()},
                                             WindowScale());
        for (const Dash& d : FocusRing(ring, WindowScale()))
            painter.Fill(sys::Box{d.box.x, d.box.y, d.box.w, d.box.h}, d.colour);
    }
    const Control* marked_ = nullptr;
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

constexpr int TextTop = 1;

int Align(const TextBox& box);

// A value field is painted by its holder from the hand-drawn glyphs (resources/FieldGlyphs.h), as on
// Linux, until the user first presses in it or it must show something they cannot: from then on it is
// the system's edit, in the fields' font.
class TextPeer final : public Peer, public sys::Client {
public:
    TextPeer(TextBox& box, sys::Handle parent)
        : box_(box), parent_(parent), window_(sys::CreateEdit(parent, this, Align(box)))
    {
    }
    bool Painted() const { return !editing_; }
    // The field, its glyphs on its colour, into the holder's paint.
    void Paint(sys::Painter& p) const;
    // The press that turns the field into its edit, at a point of the field; it goes on to the edit.
    void Edit(int x, int y);
    ~TextPeer() override { sys::Destroy(window_); }
    sys::Handle Window() const { return window_; }
    void Changed(Control&, unsigned what) override
    {
        if (what & (ChangeGeometry | ChangeVisible | ChangeLook)) {
            // The field's text sits one pixel below its top, as on Linux: the edit starts there, and the
            // holder paints the row above it in the field's colour.
            const sys::Box field = FormPeer::BoxOf(box_);
            sys::Place(window_, sys::Box{field.x, field.y + TextTop, field.w, std::max(1, field.h - TextTop)});
            sys::Invalidate(parent_, &field);
            if (shownField_.w > 0 && shownField_ != field)
                sys::Invalidate(parent_, &shownField_);
            shownField_ = field;
        }
        if (!editing_ && !Paintable())
            StartEditing();
        if (what & ChangeVisible) {
            sys::Show(window_, editing_ && box_.Visible != False);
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
        if ((what & ChangeText) && box_.Text.Get() != shown_) {
            shown_ = box_.Text;
            if (editing_) {
                sys::SetEditText(window_, shown_);
            } else {
                sys::PaintSoon(parent_, FormPeer::BoxOf(box_));
            }
        }
        ResumePendingEnd();
    }
    void OnTextEdited(const std::string& text) override
    {
        shown_ = text;
        box_.Text.SetQuietly(text);
    }

private:
    // What the glyphs can show: the fields' font at a whole multiple of their size, no border, and
    // only characters they hold.
    bool Paintable() const;
    void StartEditing();
    TextBox& box_;
    sys::Handle parent_;
    sys::Handle window_;
    std::string shown_;
    sys::Box shownField_;
    bool editing_ = false;
};

class TimerPeer final : public TimerPeerBase {
public:
    TimerPeer(sys::Handle window, Timer& timer, unsigned id) : TimerPeerBase(timer), window_(window), id_(id) {}
    ~TimerPeer() override { sys::StopTimer(window_, id_); }

private:
    void Start(unsigned milliseconds) override { sys::StartTimer(window_, id_, milliseconds); }
    void Stop() override { sys::StopTimer(window_, id_); }
    sys::Handle window_;
    unsigned id_;
};

// The windows, holders and timers of the controls, for the form peer to find them by.
std::map<const Control*, sys::Handle>& Windows();
std::map<const Control*, Holder*>& Holders();
std::map<unsigned, TimerPeer*>& Timers();

} // namespace toolkit::win32
