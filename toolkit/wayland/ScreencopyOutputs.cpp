/*
 * Tracks each wl_output the registry announces and works out where it lies in logical pixels and
 * which device pixels show it. Add binds an output and listens to it; the compositor's events then
 * fill in the Output fields, which the geometry methods read afresh on each call. The xdg-output
 * manager may come before or after the outputs, and Describe joins the two in either order.
 */
#include "toolkit/wayland/ScreencopyOutputs.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>

namespace toolkit::qt {

Rect Intersect(const Rect& a, const Rect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Until xdg-output has given a size, the mode divided by the whole scale stands in: 3840 at scale
// 2 gives 1920.
int Output::LogicalW() const { return logicalW ? logicalW : deviceW / std::max(1, scale); }
int Output::LogicalH() const { return logicalH ? logicalH : deviceH / std::max(1, scale); }

DeviceArea Output::Area() const
{
    // A frame of a turned output is laid out as the desktop shows it.
    const bool turned = transform & 1;
    return {x, y, LogicalW(), LogicalH(), turned ? deviceH : deviceW, turned ? deviceW : deviceH};
}

DevicePoint Output::RegionOrigin(int px, int py) const
{
    // round((p - first) * device / logical), in whole numbers.
    const DeviceArea a = Area();
    const auto round = [](std::int64_t offset, std::int64_t device, std::int64_t logical) {
        // Adding half the divisor first makes the truncating division round to nearest, halves
        // upward for offsets from 0: offset 5 with 2880 device on 1920 logical pixels is 7.5 and
        // gives 8. A logical size of 0 returns the offset unscaled, avoiding a division by zero.
        return logical > 0 ? (2 * offset * device + logical) / (2 * logical) : offset;
    };
    return {round(std::int64_t{px} - a.left, a.deviceWidth, a.logicalWidth),
            round(std::int64_t{py} - a.top, a.deviceHeight, a.logicalHeight)};
}

namespace {

void OnGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t transform)
{
    auto& o = *static_cast<Output*>(data);
    // Once an xdg-output exists its logical position rules, and a later geometry event must not
    // overwrite it.
    if (!o.xdg) {
        o.x = x;
        o.y = y;
    }
    o.transform = transform;
}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    // Modes that are not the current one may be announced too, and are passed over.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        auto& o = *static_cast<Output*>(data);
        o.deviceW = width;
        o.deviceH = height;
    }
}
// Each value is stored as its event arrives, so there is nothing left to do here. The empty
// handlers still fill their slots, because libwayland aborts on an event whose slot is null.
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

// Ends the listener calls that carry a pointer to o, so it has to run before o is freed.
void Destroy(Output& o)
{
    if (o.xdg)
        zxdg_output_v1_destroy(o.xdg);
    wl_output_destroy(o.output);
}

} // namespace

Outputs::~Outputs()
{
    for (auto& o : outputs_)
        Destroy(*o);
}

void Outputs::Add(wl_registry* registry, std::uint32_t name, std::uint32_t version)
{
    auto o = std::make_unique<Output>();
    o->name = name;
    // Binding above the advertised version is a protocol error; the cap of 3 stays below the
    // version that adds the name and description events.
    o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 3u)));
    // The listener keeps this raw pointer. It stays good when outputs_ reallocates, as the vector
    // moves the unique_ptr and not the Output.
    wl_output_add_listener(o->output, &outputListener, o.get());
    Describe(*o);
    outputs_.push_back(std::move(o));
}

void Outputs::Remove(std::uint32_t name, void (*forget)(const Output&, void*), void* context)
{
    const auto it = std::find_if(outputs_.begin(), outputs_.end(), [name](const auto& o) { return o->name == name; });
    if (it == outputs_.end())
        return;
    // The Output is still whole during this call, but a pointer to it dangles after the erase
    // below.
    forget(**it, context);
    Destroy(**it);
    outputs_.erase(it);
}

void Outputs::Describe(zxdg_output_manager_v1* manager)
{
    manager_ = manager;
    for (auto& o : outputs_)
        Describe(*o);
}

void Outputs::Describe(Output& o)
{
    // The test for xdg lets this run again on an output without making a second object or
    // listener.
    if (manager_ && !o.xdg) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(manager_, o.output);
        zxdg_output_v1_add_listener(o.xdg, &xdgOutputListener, &o);
    }
}

// The right and bottom edges are exclusive, so with outputs side by side at 0 and 1920, x 1920
// belongs to the second. Where outputs overlap, the one added first wins; one of size 0 holds no
// point.
const Output* Outputs::At(int x, int y) const
{
    for (const auto& o : outputs_) {
        const Rect l = o->Logical();
        if (x >= l.x && y >= l.y && x < l.x + l.w && y < l.y + l.h)
            return o.get();
    }
    return nullptr;
}

} // namespace toolkit::qt
