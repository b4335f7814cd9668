// How the program's reads, which must answer at once, are served from frames that the compositor
// sends about one display frame after they are asked for (the outputs' layout is in
// ScreencopyOutputs, the buffer the frames land in in ScreencopyBuffer):
// - The compositor's events are taken from the event loop as they come, so each step of a frame's
//   exchange goes on at once rather than at the next read.
// - A frame holds a region round the square last asked for (Margin logical pixels on every side), so
//   the moves of a pick that stay near it are served at once from the newest frame.
// - At most one request is out at a time. When a frame comes, the next is asked for at once: the same
//   region with damage, which the compositor answers only once something on the output changed. A
//   still screen therefore costs no frames at all, and a tick reads the newest frame, at most one
//   tick behind the screen. A read of a pick whose pointer has gone far from the frame's middle asks
//   for a frame round the newest square instead.
// - A read that the newest frame cannot serve (the first of a pick, a square beyond the frame) waits
//   for a frame of its own, one display frame or so.
// - The cursor is drawn into every frame. A pick hides it (XScreen::HideCursor), and its first read
//   waits for a frame asked for after the cursor went; its frames are kept as the screen without the
//   cursor. Outside a pick, while the pointer lies on or near the square read, the refresh shows that
//   last picture without the cursor rather than the cursor itself.
#include "toolkit/qt/screen/Screencopy.h"

#include "toolkit/qt/Screen.h"
#include "toolkit/wayland/ScreencopyBuffer.h"
#include "toolkit/wayland/ScreencopyOutputs.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "SwatchlyIdentity.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::qt {

namespace {

using Clock = std::chrono::steady_clock;

// Around the square asked for, in logical pixels: a pick's next moves land inside it.
constexpr int Margin = 48;
// How far the pointer may lie from the square read and still have its cursor drawn over it.
constexpr int CursorReach = 32;
// How long a read waits for its frame.
constexpr int FrameWaitMs = 1000;

// A frame of a region of an output.
struct Frame {
    ScreenFrame picture;
    const Output* output = nullptr;
    Rect region;             // in X (logical) coordinates
    bool cursorFree = false; // taken while the pick showed no cursor
    bool servedPick = false; // a read of the pick was answered from it
    bool valid = false;
};

class Screencopy;

struct Request {
    Screencopy* owner = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::uint64_t serial = 0;
    const Output* output = nullptr;
    Rect region;
    bool damage = false;
    bool cursorFree = false;
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool offered = false, copied = false, yInvert = false;
};

class Screencopy final : public PixelSource {
public:
    ~Screencopy() override;
    bool Open();
    const char* Name() const override { return "wlr-screencopy"; }
    bool Read(int x, int y, int w, int h, COLORREF* out) override;
    std::string Why() const override { return why_; }
    bool Refused() const override { return broken_; }
    void BeginPick() override;
    void EndPick() override;

    // The frame's events.
    void Offered(Request& r, std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t stride);
    void Copy(Request& r);
    void Ready(Request& r);
    void Failed(Request& r);

    // The registry's events.
    void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void GlobalGone(std::uint32_t name);

private:
    bool Pump(int timeoutMs);
    bool Roundtrip();
    void Dispatch();
    bool Wait(std::uint64_t serial);
    void Issue(const Output& o, const Rect& region, bool damage);
    void Drop();
    void Done(Request& r, bool ready);
    Rect Around(const Output& o, const Rect& want) const;
    static bool Serves(const Frame& f, const Output& o, const Rect& want);
    static bool Serve(const Frame& f, int x, int y, int w, int h, COLORREF* out);
    bool PointerNear(const Rect& want) const;
    bool Broken();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_screencopy_manager_v1* manager_ = nullptr;
    std::uint32_t managerVersion_ = 0;
    zxdg_output_manager_v1* xdgManager_ = nullptr;
    // Held apart so that they go before the display does.
    std::optional<Outputs> outputs_{std::in_place};
    std::optional<ShmBuffer> buffer_{std::in_place};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<Request> inflight_;
    std::uint64_t issued_ = 0;   // the serial of the last request made
    std::uint64_t finished_ = 0; // of the last one ended, and whether it brought its frame
    bool finishedReady_ = false;
    Frame current_, clean_;
    bool picking_ = false;
    bool pickFresh_ = false; // the pick's first frame has come
    bool broken_ = false;
    std::string why_;
};

// ---- listeners ----

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
              std::uint32_t stride)
{
    auto& r = *static_cast<Request*>(data);
    r.owner->Offered(r, format, width, height, stride);
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
{
    static_cast<Request*>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    auto& r = *static_cast<Request*>(data);
    r.owner->Ready(r);
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*)
{
    auto& r = *static_cast<Request*>(data);
    r.owner->Failed(r);
}
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*)
{
    auto& r = *static_cast<Request*>(data);
    r.owner->Copy(r);
}
const zwlr_screencopy_frame_v1_listener frameListener{OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                      OnDamage, OnDmabuf, OnBufferDone};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    static_cast<Screencopy*>(data)->Global(registry, name, interface, version);
}
void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) { static_cast<Screencopy*>(data)->GlobalGone(name); }
const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};

// ---- the connection ----

void Screencopy::Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    const std::string_view i(interface);
    if (i == wl_shm_interface.name && !shm_) {
        shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (i == zwlr_screencopy_manager_v1_interface.name && !manager_) {
        managerVersion_ = std::min<std::uint32_t>(version, 3);
        manager_ = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, managerVersion_));
    } else if (i == zxdg_output_manager_v1_interface.name && !xdgManager_) {
        xdgManager_ = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 2)));
        outputs_->Describe(xdgManager_);
    } else if (i == wl_output_interface.name) {
        outputs_->Add(registry, name, version);
    }
}

void Screencopy::GlobalGone(std::uint32_t name)
{
    outputs_->Remove(
        name,
        [](const Output& gone, void* self) {
            auto& s = *static_cast<Screencopy*>(self);
            if (s.inflight_ && s.inflight_->output == &gone)
                s.Drop();
            for (Frame* f : {&s.current_, &s.clean_})
                if (f->output == &gone)
                    *f = Frame{};
        },
        this);
}

bool Screencopy::Open()
{
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then what each output says of itself; a compositor that does not answer is given up.
    if (!Roundtrip() || !Roundtrip())
        return false;
    if (!manager_ || !shm_ || outputs_->Empty())
        return false;
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Dispatch(); });
    return true;
}

Screencopy::~Screencopy()
{
    notifier_.reset();
    Drop();
    if (xdgManager_)
        zxdg_output_manager_v1_destroy(xdgManager_);
    if (manager_)
        zwlr_screencopy_manager_v1_destroy(manager_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (registry_)
        wl_registry_destroy(registry_);
    outputs_.reset();
    buffer_.reset();
    if (display_)
        wl_display_disconnect(display_);
}

bool Screencopy::Broken()
{
    if (!broken_ && display_ && wl_display_get_error(display_) == 0)
        return false;
    broken_ = true;
    if (notifier_)
        notifier_->setEnabled(false); // a closed socket would wake the loop forever
    why_ = "the connection to the Wayland compositor broke";
    return true;
}

// Takes what the compositor has sent, waiting for it at most timeoutMs, and sends what that made.
bool Screencopy::Pump(int timeoutMs)
{
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0)
            return false;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return false;
    }
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready > 0 && (p.revents & POLLIN)) {
        if (wl_display_read_events(display_) < 0)
            return false;
    } else {
        wl_display_cancel_read(display_);
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR)))
            return false;
    }
    if (wl_display_dispatch_pending(display_) < 0)
        return false;
    return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

// A round trip to the compositor, waited for at most FrameWaitMs: a hung compositor must not hold the
// window's thread.
bool Screencopy::Roundtrip()
{
    bool done = false;
    static const wl_callback_listener listener{[](void* data, wl_callback*, std::uint32_t) {
        *static_cast<bool*>(data) = true;
    }};
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &listener, &done);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(FrameWaitMs);
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || !Pump(static_cast<int>(left)))
            break;
    }
    wl_callback_destroy(callback);
    return done;
}

// The compositor's events, from the event loop.
void Screencopy::Dispatch()
{
    if (!Broken() && !Pump(0))
        Broken();
}

// ---- the requests ----

// Waits for the request of that serial to end; true when it brought its frame.
bool Screencopy::Wait(std::uint64_t serial)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(FrameWaitMs);
    while (finished_ < serial) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            why_ = "the Wayland compositor sent no frame within " + std::to_string(FrameWaitMs) + " ms";
            Drop();
            return false;
        }
        if (!Pump(static_cast<int>(left))) {
            Broken();
            return false;
        }
    }
    return finished_ == serial && finishedReady_;
}

void Screencopy::Issue(const Output& o, const Rect& region, bool damage)
{
    Drop();
    auto r = std::make_unique<Request>();
    r->owner = this;
    r->serial = ++issued_;
    r->output = &o;
    r->region = region;
    r->damage = damage && managerVersion_ >= 2;
    r->cursorFree = picking_;
    r->frame = zwlr_screencopy_manager_v1_capture_output_region(manager_, 0, o.output, region.x - o.x, region.y - o.y,
                                                                region.w, region.h);
    zwlr_screencopy_frame_v1_add_listener(r->frame, &frameListener, r.get());
    inflight_ = std::move(r);
    wl_display_flush(display_);
}

void Screencopy::Drop()
{
    if (!inflight_)
        return;
    if (inflight_->frame)
        zwlr_screencopy_frame_v1_destroy(inflight_->frame);
    inflight_.reset();
}

// The request has ended; it is dropped, and with a frame come, the next is asked for.
void Screencopy::Done(Request& r, bool ready)
{
    finished_ = r.serial;
    finishedReady_ = ready;
    const Output* o = r.output;
    const Rect region = r.region;
    Drop(); // r with it
    if (ready && !broken_)
        Issue(*o, region, true);
}

void Screencopy::Offered(Request& r, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                         std::uint32_t stride)
{
    // Of the shared-memory kinds offered, the first whose pixels are 32-bit colours.
    if (r.offered && KnownFormat(r.format))
        return;
    r.offered = true;
    r.format = format;
    r.width = width;
    r.height = height;
    r.stride = stride;
    if (managerVersion_ < 3)
        Copy(r); // before version 3 one buffer is offered, and no end of the offers is said
}

void Screencopy::Copy(Request& r)
{
    if (r.copied)
        return;
    r.copied = true;
    if (!r.offered || !KnownFormat(r.format)) {
        why_ = "the Wayland compositor offers no frame format " SWATCHLY_NAME " reads";
        Done(r, false);
        return;
    }
    // The offer is the compositor's word: rows that hold their pixels, of a size a region can have.
    if (r.width == 0 || r.height == 0 || r.width > 1u << 16 || r.height > 1u << 16 ||
        std::uint64_t{r.stride} < std::uint64_t{r.width} * 4 || std::uint64_t{r.stride} * r.height > 1u << 30) {
        why_ = "the Wayland compositor offered a frame buffer that cannot hold its pixels";
        Done(r, false);
        return;
    }
    if (!buffer_->Fit(shm_, r.width, r.height, r.stride, r.format)) {
        why_ = std::string("no shared memory for a frame: ") + std::strerror(errno);
        Done(r, false);
        return;
    }
    if (r.damage)
        zwlr_screencopy_frame_v1_copy_with_damage(r.frame, buffer_->Get());
    else
        zwlr_screencopy_frame_v1_copy(r.frame, buffer_->Get());
}

void Screencopy::Ready(Request& r)
{
    // The compositor may have seen the release, and drawn its cursor again, before this program
    // hears of it: a frame that comes during a pick is no proof of a screen without the cursor. The
    // last one a read of the pick was answered from is kept for after the release instead.
    if (picking_ && current_.servedPick)
        std::swap(clean_, current_);
    const Output& o = *r.output;
    Frame& f = current_;
    f.servedPick = false;
    f.output = &o;
    f.region = r.region;
    const DeviceArea area = o.Area();
    const DevicePoint origin = o.RegionOrigin(r.region.x, r.region.y);
    buffer_->CopyInto(f.picture, r.yInvert);
    f.picture.left = area.left;
    f.picture.top = area.top;
    f.picture.logicalWidth = area.logicalWidth;
    f.picture.logicalHeight = area.logicalHeight;
    f.picture.areaWidth = area.deviceWidth;
    f.picture.areaHeight = area.deviceHeight;
    f.picture.originX = static_cast<int>(origin.x);
    f.picture.originY = static_cast<int>(origin.y);
    f.cursorFree = r.cursorFree;
    f.valid = true;
    if (picking_)
        pickFresh_ = true;
    Done(r, true);
}

void Screencopy::Failed(Request& r)
{
    if (why_.empty() || r.copied)
        why_ = "the Wayland compositor could not copy the screen";
    Done(r, false);
}

// ---- the reads ----

Rect Screencopy::Around(const Output& o, const Rect& want) const
{
    return Intersect(Rect{want.x - Margin, want.y - Margin, want.w + 2 * Margin, want.h + 2 * Margin}, o.Logical());
}

bool Screencopy::Serves(const Frame& f, const Output& o, const Rect& want)
{
    return f.valid && f.output == &o && f.region.Contains(want);
}

// A square that crosses its output's edge (the middle lies on it) is read where it lies on the output;
// beyond it, it reads as what lies off the screen, as the zoom view shows that.
bool Screencopy::Serve(const Frame& f, int x, int y, int w, int h, COLORREF* out)
{
    const Rect want{x, y, w, h};
    const Rect on = Intersect(want, f.output->Logical());
    if (on.x == x && on.y == y && on.w == w && on.h == h)
        return ReadFrame(f.picture, x, y, w, h, out);
    std::vector<COLORREF> part(static_cast<std::size_t>(on.w) * on.h);
    if (on.Empty() || !ReadFrame(f.picture, on.x, on.y, on.w, on.h, part.data()))
        return false;
    std::fill(out, out + static_cast<std::size_t>(w) * h, COLORREF{0});
    for (int row = 0; row < on.h; ++row)
        std::copy_n(part.data() + static_cast<std::size_t>(row) * on.w, on.w,
                    out + static_cast<std::size_t>(on.y - y + row) * w + (on.x - x));
    return true;
}

// The pointer and the sync below are the X screen's, the source's owner (Screen.h says so there too):
// the window and the pointer stay on X, whichever source reads the pixels.
bool Screencopy::PointerNear(const Rect& want) const
{
    const POINT p = TheScreen().Pointer();
    return p.x >= want.x - CursorReach && p.x < want.x + want.w + CursorReach && p.y >= want.y - CursorReach &&
           p.y < want.y + want.h + CursorReach;
}

void Screencopy::BeginPick()
{
    Drop(); // a frame asked for before may carry the cursor
    picking_ = true;
    pickFresh_ = false;
}

void Screencopy::EndPick()
{
    // The cursor is back: what is still out may carry it.
    Drop();
    picking_ = false;
    if (current_.valid && current_.cursorFree && current_.servedPick)
        clean_ = current_;
    current_.servedPick = clean_.servedPick = false;
    // The refresh's next frame is on its way before its tick (a click is a pick too, a short one).
    if (current_.valid && !broken_)
        Issue(*current_.output, current_.region, true);
}

bool Screencopy::Read(int x, int y, int w, int h, COLORREF* out)
{
    if (w <= 0 || h <= 0 || Broken())
        return false;
    if (!Pump(0)) {
        Broken();
        return false;
    }
    const Output* o = outputs_->At(x + w / 2, y + h / 2);
    if (!o) {
        why_ = "no output of the Wayland compositor shows that point";
        return false;
    }
    const Rect want = Intersect(Rect{x, y, w, h}, o->Logical());
    if (!picking_ && Serves(clean_, *o, want) && PointerNear(want))
        return Serve(clean_, x, y, w, h, out);
    const bool fresh = !picking_ || pickFresh_;
    if (!(fresh && Serves(current_, *o, want))) {
        if (picking_ && !pickFresh_)
            TheScreen().Sync(); // the server has taken the cursor away before the frame is asked for
        Issue(*o, Around(*o, want), false);
        if (!Wait(issued_) || !Serves(current_, *o, want)) {
            if (why_.empty())
                why_ = "the Wayland compositor sent no frame of the point";
            return false;
        }
    }
    if (!Serve(current_, x, y, w, h, out)) {
        why_ = "the Wayland compositor's frame does not hold the point";
        return false;
    }
    if (picking_)
        current_.servedPick = true;
    // Once the pointer of a pick nears the frame's edge, a frame round it, unless one is on its way.
    const Rect& r = current_.region;
    const bool far = std::abs((want.x + want.w / 2) - (r.x + r.w / 2)) > Margin / 2 ||
                     std::abs((want.y + want.h / 2) - (r.y + r.h / 2)) > Margin / 2;
    if (picking_ && far && !(inflight_ && !inflight_->damage))
        Issue(*o, Around(*o, want), false);
    else if (!inflight_)
        Issue(*o, r, true);
    return true;
}

} // namespace

std::unique_ptr<PixelSource> MakeScreencopySource(int, int)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        return nullptr;
    auto source = std::make_unique<Screencopy>();
    if (!source->Open())
        return nullptr;
    return source;
}

} // namespace toolkit::qt
