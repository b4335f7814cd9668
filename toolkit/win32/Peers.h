// The peers of the controls on the system's windows: a window for the form, each picture box and each
// text field; hotspots, labels, shapes and lines are drawn and hit-tested by the window that holds them.
// Holder.cpp holds the controls without windows and feeds them the pointer, FormPeer.cpp is the form's
// peer, and SmallPeers.{h,cpp} the peers of the other controls, which only the form peer makes.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/core/Attach.h"
#include "toolkit/core/Backend.h"
#include "toolkit/win32/Sys.h"

#include <memory>
#include <vector>

namespace toolkit::win32 {

// Every event reaches the program through toolkit::Dispatch, which never lets an exception back into
// the system; after a system call that may have delivered events meanwhile, toolkit::ResumePendingEnd
// lets an end that one of them asked for go on up through the handler that made the call.

class FormPeer;

// The pointer as the program sees it. While a press holds the pointer, a move the program asks for
// shifts the point it sees instead of moving the system's pointer, which goes there when the press
// ends: a system may let go of a held press when a program moves the pointer (Wine does, and then
// never hears of its release).
bool PointerPosition(int& x, int& y);
bool MovePointer(int x, int y);
// For an event other than the pointer's: a press that holds the pointer ends if its button is up.
void CheckHeldButtons();

// A window that holds controls of its own without windows (the form; a picture box holds labels).
class Holder : public sys::Client {
public:
    Holder(FormPeer& owner, Control& self) : owner_(owner), self_(self) {}
    ~Holder() override;
    sys::Handle Window() const { return window_; }
    void SetWindow(sys::Handle window) { window_ = window; }
    Control& Self() const { return self_; }
    void AddLight(Control& c) { light_.push_back(&c); }
    // The topmost shown control without a window at a client point, else the holder itself.
    Control* HitTest(int x, int y) const;
    bool Holding() const { return held_ != 0; }
    bool Pressed(const Control& c) const { return held_ != 0 && pressed_ == &c; }

    void OnMouse(const sys::Mouse& m) override;
    void OnCaptureLost() override;
    sys::Handle OnCursor(int x, int y) override;
    void OnTimer(unsigned id) override;
    // A press must not outlive its button: each held button that is not among these has been let go
    // where this window did not hear of it, and its press ends here as its release would.
    void CheckButtons(int held);
    // Where the pointer seems to be, from where the system has it, while this holds it.
    void Nudged(int& x, int& y);
    void Nudge(int dx, int dy);
    // The timer that watches the held buttons while a press lasts.
    static constexpr unsigned WatchTimer = 0x5057;

protected:
    // The event position in the control's own scale.
    virtual void Local(const Control& target, const sys::Mouse& m, float& x, float& y) const;
    void Deliver(Control& target, sys::MouseKind kind, int button, int buttons, int shift, float x, float y);
    FormPeer& owner_;
    Control& self_;
    sys::Handle window_ = nullptr;
    std::vector<Control*> light_;
    Control* pressed_ = nullptr;
    int held_ = 0;
    sys::Mouse last_{};

private:
    void Hold();
    void LetGo();              // the capture released: the watch stops and the pointer goes where it was nudged to
    void EndPress(int button); // a release that never came
    int nudgeX_ = 0, nudgeY_ = 0;
};

class FormPeer final : public Peer, public Holder, public sys::Parts {
public:
    explicit FormPeer(Form& form);
    ~FormPeer() override;
    void Attach(); // the peers of every control, then a first sync
    void Changed(Control& control, unsigned what) override;
    void ApplyGeometry();
    void PresentDrawings();
    // The window of a control: its own, or that of the control holding it.
    sys::Handle WindowOf(const Control& c) const;
    // Where a control without a window lies in its holder's client area.
    static sys::Box BoxOf(const Control& c);
    Holder* HolderOf(const Control& c) const;
    unsigned TipId(const Control& c) const;

    void OnPaint(sys::Painter& painter) override;
    void OnMouse(const sys::Mouse& m) override;
    void OnActivate() override;
    void OnClose() override;
    void OnEndSession() override;
    void OnGone() override;
    void OnTimer(unsigned id) override;
    void OnKey(int code, int shift) override;
    void OnMoved(int x, int y) override;
    void OnDpiChanged(int dpi) override;
    // Takes the scale of a DPI the system reported, once no button is held.
    void FollowDpi();
    // What a screen reader reads of the controls (sys::Parts), and what changed of it since it last
    // read, told when an event is done.
    std::string Name() override;
    std::vector<sys::Part> List() override;
    void Press(int number) override;
    void TellChanges();

protected:
    void Local(const Control& target, const sys::Mouse& m, float& x, float& y) const override;

private:
    Form& form_;
    PendingGeometry geometry_;
    int dpi_ = 0; // reported and not yet followed; -1: reported during a held gesture, asked again after
    std::vector<std::unique_ptr<Peer>> peers_;
    // The controls a reader hears of, in the order of their numbers, and what it was last told.
    std::vector<Control*> Described() const;
    std::vector<sys::Part> told_;
    // The control Tab took the focus to (the first stop until then), and whether the keyboard is in use,
    // which shows its mark.
    Control* Focused() const;
    void MoveFocus(bool next);
    Control* focused_ = nullptr;
    bool keysInUse_ = false;
};

FormPeer* PeerOf(Form& form);
// When an event is done: each window's drawings and moves of that event reach the screen.
void EventDone();
// A picture box's drawing, made at the box's size on first use; nullptr before its peer exists.
sys::Image* BoxImage(PictureBox& box);
// The drawing changed: it reaches the window when the event is done, if it differs from what is shown.
void BoxDrawn(PictureBox& box);
// For tests: how many times a drawing has been copied onto its window.
long Presents();
sys::Handle CursorOf(const Control& c);

} // namespace toolkit::win32
