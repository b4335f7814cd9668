// How the program's reads, which must answer at once, are served from frames that the compositor
// sends about one display frame after they are asked for:
// - A frame holds a region round the square last asked for (Margin logical pixels on every side), so
//   the moves of a pick that stay near it are served at once from the newest frame.
// - At most one request is out at a time; when a read finds the newest frame good, it asks for the
//   next one: round the newest square when the pointer has gone far from the frame's middle, else the
//   same region with damage, which the compositor answers only once something on the output changed.
//   A still screen therefore costs no frames at all, and the refresh reads the newest frame as it is.
// - A read that the newest frame cannot serve (the first of a pick, a square beyond the frame) waits
//   for a frame of its own, one display frame or so.
// - The cursor is drawn into every frame. A pick hides it (XScreen::HideCursor), and its first read
//   waits for a frame asked for after the cursor went; its frames are kept as the screen without the
//   cursor. Outside a pick, while the pointer lies on or near the square read, the refresh shows that
//   last picture without the cursor rather than the cursor itself.
#include "toolkit/qt/screen/Screencopy.h"

#include "toolkit/qt/XScreen.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "SwatchlyIdentity.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(const Rect& r) const { return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h; }
    bool Empty() const { return w <= 0 || h <= 0; }
};

Rect Intersect(const Rect& a, const Rect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::uint32_t name = 0;
    int x = 0, y = 0;               // its place on the desktop, in logical pixels
    int logicalW = 0, logicalH = 0; // from xdg-output; 0 while unknown
    int deviceW = 0, deviceH = 0;   // its current mode
    int scale = 1;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;

    int LogicalW() const { return logicalW ? logicalW : deviceW / std::max(1, scale); }
    int LogicalH() const { return logicalH ? logicalH : deviceH / std::max(1, scale); }
    bool Rotated() const { return transform & 1; }
    // Device pixels per logical pixel, across and down the frame.
    double ScaleX() const { return LogicalW() ? double(Rotated() ? deviceH : deviceW) / LogicalW() : 1.0; }
    double ScaleY() const { return LogicalH() ? double(Rotated() ? deviceW : deviceH) / LogicalH() : 1.0; }
    Rect Logical() const { return Rect{x, y, LogicalW(), LogicalH()}; }
};

// One frame of a region of an output, in device pixels, as COLORREFs.
struct Frame {
    const Output* output = nullptr;
    Rect region;                  // in X (logical) coordinates
    int originX = 0, originY = 0; // the device pixel of its top-left corner, on its output
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    bool cursorFree = false; // taken while the pick showed no cursor
    bool valid = false;
};

class Screencopy;

struct Request {
    Screencopy* owner = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    const Output* output = nullptr;
    Rect region;
    bool damage = false;
    bool cursorFree = false;
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    bool offered = false, copied = false, yInvert = false;
    enum class State { Pending, Ready, Failed } state = State::Pending;
};

class Screencopy final : public PixelSource {
public:
    ~Screencopy() override;
    bool Open(int xWidth, int xHeight);
    const char* Name() const override { return "wlr-screencopy"; }
    bool Read(int x, int y, int w, int h, COLORREF* out) override;
    std::string Why() const override { return why_; }
    void BeginPick() override;
    void EndPick() override;

    // The frame's events.
    void Offered(Request& r, std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t stride);
    void Copy(Request& r);
    void Ready(Request& r);
    void Failed(Request& r);

    // The registry's and the outputs' events.
    void Global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void GlobalGone(std::uint32_t name);
    void Describe(Output& o);

private:
    bool Pump(int timeoutMs);
    bool Wait();
    void Issue(const Output& o, const Rect& region, bool damage);
    void Drop();
    bool Buffer(std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::uint32_t format);
    const Output* OutputAt(int x, int y) const;
    Rect Around(const Output& o, const Rect& want) const;
    bool Serves(const Frame& f, const Output& o, const Rect& want) const;
    static void Serve(const Frame& f, int x, int y, int w, int h, COLORREF* out);
    bool PointerNear(const Rect& want) const;
    bool Broken();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_screencopy_manager_v1* manager_ = nullptr;
    std::uint32_t managerVersion_ = 0;
    zxdg_output_manager_v1* xdgManager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::unique_ptr<Request> inflight_;
    Frame current_, clean_;
    bool picking_ = false;
    bool pickFresh_ = false; // the pick's first frame has come
    std::string why_;

    // The one shared-memory buffer the frames are copied into.
    int bufferFd_ = -1;
    void* bufferData_ = nullptr;
    std::size_t bufferSize_ = 0;
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    std::uint32_t bufferW_ = 0, bufferH_ = 0, bufferStride_ = 0, bufferFormat_ = 0;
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

void OnGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t transform)
{
    auto& o = *static_cast<Output*>(data);
    if (!o.xdg) {
        o.x = x;
        o.y = y;
    }
    o.transform = transform;
}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        auto& o = *static_cast<Output*>(data);
        o.deviceW = width;
        o.deviceH = height;
    }
}
void OnOutputDone(void*, wl_output*) {}
void OnScale(void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); }
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener outputListener{OnGeometry, OnMode, OnOutputDone, OnScale, OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    auto& o = *static_cast<Output*>(data);
    o.x = x;
    o.y = y;
}
void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h)
{
    auto& o = *static_cast<Output*>(data);
    o.logicalW = w;
    o.logicalH = h;
}
void OnXdgDone(void*, zxdg_output_v1*) {}
void OnXdgName(void*, zxdg_output_v1*, const char*) {}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener{OnLogicalPosition, OnLogicalSize, OnXdgDone, OnXdgName,
                                                OnXdgDescription};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    static_cast<Screencopy*>(data)->Global(registry, name, interface, version);
}
void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) { static_cast<Screencopy*>(data)->GlobalGone(name); }
const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};

// ---- the source ----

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
        for (auto& o : outputs_)
            Describe(*o);
    } else if (i == wl_output_interface.name) {
        auto o = std::make_unique<Output>();
        o->name = name;
        o->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 3u)));
        wl_output_add_listener(o->output, &outputListener, o.get());
        Describe(*o);
        outputs_.push_back(std::move(o));
    }
}

void Screencopy::Describe(Output& o)
{
    if (xdgManager_ && !o.xdg) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager_, o.output);
        zxdg_output_v1_add_listener(o.xdg, &xdgOutputListener, &o);
    }
}

void Screencopy::GlobalGone(std::uint32_t name)
{
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
        if ((*it)->name != name)
            continue;
        const Output* gone = it->get();
        if (inflight_ && inflight_->output == gone)
            Drop();
        if (current_.output == gone)
            current_ = Frame{};
        if (clean_.output == gone)
            clean_ = Frame{};
        if ((*it)->xdg)
            zxdg_output_v1_destroy((*it)->xdg);
        wl_output_destroy((*it)->output);
        outputs_.erase(it);
        return;
    }
}

bool Screencopy::Open(int, int)
{
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then what each output says of itself.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0)
        return false;
    return manager_ && shm_ && !outputs_.empty();
}

Screencopy::~Screencopy()
{
    Drop();
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (pool_)
        wl_shm_pool_destroy(pool_);
    if (bufferData_)
        munmap(bufferData_, bufferSize_);
    if (bufferFd_ >= 0)
        close(bufferFd_);
    for (auto& o : outputs_) {
        if (o->xdg)
            zxdg_output_v1_destroy(o->xdg);
        wl_output_destroy(o->output);
    }
    if (xdgManager_)
        zxdg_output_manager_v1_destroy(xdgManager_);
    if (manager_)
        zwlr_screencopy_manager_v1_destroy(manager_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_)
        wl_display_disconnect(display_);
}

bool Screencopy::Broken()
{
    if (display_ && wl_display_get_error(display_) == 0)
        return false;
    why_ = "the connection to the Wayland compositor broke";
    return true;
}

// Takes what the compositor has sent, waiting for it at most timeoutMs.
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
    if (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
        if (wl_display_read_events(display_) < 0)
            return false;
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

// Waits for the request out to end; true when it brought a frame.
bool Screencopy::Wait()
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(FrameWaitMs);
    while (inflight_ && inflight_->state == Request::State::Pending) {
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
    const bool ready = inflight_ && inflight_->state == Request::State::Ready;
    Drop();
    return ready;
}

void Screencopy::Issue(const Output& o, const Rect& region, bool damage)
{
    Drop();
    auto r = std::make_unique<Request>();
    r->owner = this;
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

bool Screencopy::Buffer(std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::uint32_t format)
{
    if (buffer_ && width == bufferW_ && height == bufferH_ && stride == bufferStride_ && format == bufferFormat_)
        return true;
    if (buffer_)
        wl_buffer_destroy(buffer_);
    buffer_ = nullptr;
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    if (size > bufferSize_) {
        if (pool_)
            wl_shm_pool_destroy(pool_);
        pool_ = nullptr;
        if (bufferData_)
            munmap(bufferData_, bufferSize_);
        bufferData_ = nullptr;
        if (bufferFd_ < 0)
            bufferFd_ = memfd_create(SWATCHLY_COMMAND "-frame", MFD_CLOEXEC);
        bufferSize_ = 0; // nothing is mapped until the new size is
        if (bufferFd_ < 0 || ftruncate(bufferFd_, static_cast<off_t>(size)) != 0)
            return false;
        void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, bufferFd_, 0);
        if (data == MAP_FAILED)
            return false;
        bufferData_ = data;
        bufferSize_ = size;
        pool_ = wl_shm_create_pool(shm_, bufferFd_, static_cast<std::int32_t>(size));
    }
    buffer_ = wl_shm_pool_create_buffer(pool_, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                        static_cast<std::int32_t>(stride), format);
    bufferW_ = width;
    bufferH_ = height;
    bufferStride_ = stride;
    bufferFormat_ = format;
    return buffer_ != nullptr;
}

bool KnownFormat(std::uint32_t f)
{
    return f == WL_SHM_FORMAT_XRGB8888 || f == WL_SHM_FORMAT_ARGB8888 || f == WL_SHM_FORMAT_XBGR8888 ||
           f == WL_SHM_FORMAT_ABGR8888;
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
        r.state = Request::State::Failed;
        return;
    }
    // The offer is the compositor's word: rows that hold their pixels, of a size a region can have.
    if (r.width == 0 || r.height == 0 || r.width > 1u << 16 || r.height > 1u << 16 ||
        std::uint64_t{r.stride} < std::uint64_t{r.width} * 4 || std::uint64_t{r.stride} * r.height > 1u << 30) {
        why_ = "the Wayland compositor offered a frame buffer that cannot hold its pixels";
        r.state = Request::State::Failed;
        return;
    }
    if (!Buffer(r.width, r.height, r.stride, r.format)) {
        why_ = std::string("no shared memory for a frame: ") + std::strerror(errno);
        r.state = Request::State::Failed;
        return;
    }
    if (r.damage)
        zwlr_screencopy_frame_v1_copy_with_damage(r.frame, buffer_);
    else
        zwlr_screencopy_frame_v1_copy(r.frame, buffer_);
}

void Screencopy::Ready(Request& r)
{
    r.state = Request::State::Ready;
    const Output& o = *r.output;
    Frame& f = current_;
    f.output = &o;
    f.region = r.region;
    f.originX = static_cast<int>(std::lround((r.region.x - o.x) * o.ScaleX()));
    f.originY = static_cast<int>(std::lround((r.region.y - o.y) * o.ScaleY()));
    f.width = static_cast<int>(r.width);
    f.height = static_cast<int>(r.height);
    f.cursorFree = r.cursorFree;
    f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
    const bool bgr = r.format == WL_SHM_FORMAT_XBGR8888 || r.format == WL_SHM_FORMAT_ABGR8888;
    for (int row = 0; row < f.height; ++row) {
        const int from = r.yInvert ? f.height - 1 - row : row;
        const auto* in = static_cast<const std::uint8_t*>(bufferData_) + static_cast<std::size_t>(from) * r.stride;
        COLORREF* to = f.pixels.data() + static_cast<std::size_t>(row) * f.width;
        for (int col = 0; col < f.width; ++col) {
            std::uint32_t p;
            std::memcpy(&p, in + col * 4, 4);
            to[col] = bgr ? (p & 0xFFFFFFu) : (((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16));
        }
    }
    f.valid = true;
    if (picking_)
        pickFresh_ = true;
}

void Screencopy::Failed(Request& r)
{
    if (r.state == Request::State::Pending) {
        r.state = Request::State::Failed;
        if (why_.empty() || r.copied)
            why_ = "the Wayland compositor could not copy the screen";
    }
}

const Output* Screencopy::OutputAt(int x, int y) const
{
    for (const auto& o : outputs_) {
        const Rect l = o->Logical();
        if (x >= l.x && y >= l.y && x < l.x + l.w && y < l.y + l.h)
            return o.get();
    }
    return nullptr;
}

Rect Screencopy::Around(const Output& o, const Rect& want) const
{
    return Intersect(Rect{want.x - Margin, want.y - Margin, want.w + 2 * Margin, want.h + 2 * Margin}, o.Logical());
}

bool Screencopy::Serves(const Frame& f, const Output& o, const Rect& want) const
{
    return f.valid && f.output == &o && f.region.Contains(want);
}

// The device pixel under each logical pixel's top-left corner: where a pointer at that X position is.
void Screencopy::Serve(const Frame& f, int x, int y, int w, int h, COLORREF* out)
{
    const Output& o = *f.output;
    const Rect l = o.Logical();
    const double sx = o.ScaleX(), sy = o.ScaleY();
    for (int row = 0; row < h; ++row) {
        const int ly = y + row;
        const long dy = static_cast<long>(std::floor((ly - o.y) * sy)) - f.originY;
        for (int col = 0; col < w; ++col) {
            const int lx = x + col;
            const long dx = static_cast<long>(std::floor((lx - o.x) * sx)) - f.originX;
            const bool on = lx >= l.x && ly >= l.y && lx < l.x + l.w && ly < l.y + l.h && dx >= 0 && dy >= 0 &&
                            dx < f.width && dy < f.height;
            // Beside the output, on no screen, is black, as the view shows what lies off the screen.
            *out++ = on ? f.pixels[static_cast<std::size_t>(dy) * f.width + dx] : COLORREF{0};
        }
    }
}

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
    if (current_.valid && current_.cursorFree)
        clean_ = current_;
}

bool Screencopy::Read(int x, int y, int w, int h, COLORREF* out)
{
    if (w <= 0 || h <= 0 || Broken())
        return false;
    if (!Pump(0)) {
        Broken();
        return false;
    }
    if (inflight_ && inflight_->state != Request::State::Pending)
        Drop(); // its frame, if it brought one, is the newest now
    const Output* o = OutputAt(x + w / 2, y + h / 2);
    if (!o) {
        why_ = "no output of the Wayland compositor shows that point";
        return false;
    }
    const Rect want = Intersect(Rect{x, y, w, h}, o->Logical());
    if (!picking_ && Serves(clean_, *o, want) && PointerNear(want)) {
        Serve(clean_, x, y, w, h, out);
        return true;
    }
    const bool fresh = !picking_ || pickFresh_;
    if (!(fresh && Serves(current_, *o, want))) {
        if (picking_ && !pickFresh_)
            TheScreen().Sync(); // the server has taken the cursor away before the frame is asked for
        Issue(*o, Around(*o, want), false);
        if (!Wait() || !Serves(current_, *o, want)) {
            if (why_.empty())
                why_ = "the Wayland compositor sent no frame of the point";
            return false;
        }
        if (picking_)
            pickFresh_ = true;
    }
    Serve(current_, x, y, w, h, out);
    // The next frame, one at a time: round the pointer once it nears the frame's edge, else whatever
    // changes in this one.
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

std::unique_ptr<PixelSource> MakeScreencopySource(int xWidth, int xHeight)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        return nullptr;
    auto source = std::make_unique<Screencopy>();
    if (!source->Open(xWidth, xHeight))
        return nullptr;
    return source;
}

} // namespace toolkit::qt
