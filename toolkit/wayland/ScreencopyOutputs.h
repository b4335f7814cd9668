// The compositor's outputs and where each lies on the desktop, for the screencopy source: the logical
// places xdg-output tells, the device pixels of their modes, and the region of one that a square needs.
#pragma once

#include "toolkit/wayland/ScreenFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

struct wl_output;
struct wl_registry;
struct zxdg_output_v1;
struct zxdg_output_manager_v1;

namespace toolkit::qt {

// In X (logical) pixels.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(const Rect& r) const { return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h; }
    bool Empty() const { return w <= 0 || h <= 0; }
};

Rect Intersect(const Rect& a, const Rect& b);

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::uint32_t name = 0;
    int x = 0, y = 0;               // its place on the desktop, in logical pixels
    int logicalW = 0, logicalH = 0; // from xdg-output; 0 while unknown
    int deviceW = 0, deviceH = 0;   // its current mode
    int scale = 1;
    int transform = 0;

    int LogicalW() const;
    int LogicalH() const;
    Rect Logical() const { return Rect{x, y, LogicalW(), LogicalH()}; }
    // Its logical place and the device pixels that show it, as a frame of it is laid out.
    DeviceArea Area() const;
    // The device pixel where a region starting at the logical point (x, y) starts, as the compositor
    // rounds it when it scales the region.
    DevicePoint RegionOrigin(int x, int y) const;
};

class Outputs {
public:
    Outputs() = default;
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;
    ~Outputs();
    void Add(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // The output of that name has gone: forget is told first, so what points at it lets go.
    void Remove(std::uint32_t name, void (*forget)(const Output&, void*), void* context);
    // xdg-output's manager came: every output asks it for its logical place.
    void Describe(zxdg_output_manager_v1* manager);
    const Output* At(int x, int y) const;
    bool Empty() const { return outputs_.empty(); }

private:
    void Describe(Output& o);
    zxdg_output_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
};

} // namespace toolkit::qt
