// The real X screen: the root window's pixels and the real pointer, in device pixels.
#pragma once

#include "toolkit/core/Backend.h"

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace toolkit::qt {

class XScreen final : public backend::ScreenSource {
public:
    XScreen();
    ~XScreen() override;
    int Width() override { return width_; }
    int Height() override { return height_; }
    bool Read(int x, int y, int w, int h, COLORREF* out) override;
    POINT Pointer() override;
    // The pointer's place as the mouse event being handled reports it (nothing outside one): the
    // server sent it with the event, so the pointer is not asked for again.
    void SetEventPointer(std::optional<POINT> pointer) { eventPointer_ = pointer; }
    bool MovePointer(int x, int y) override;
    std::vector<Rect> Monitors() override;
    // The screen's size again, after a change of the monitors.
    void Refresh();
    bool Connected() const { return connection_ != nullptr; }
    xcb_connection_t* Connection() const { return connection_; }
    // The sequence number of the last request on the connection whose reply has come: the server has
    // carried out every request before it.
    unsigned RepliedThrough() const { return repliedThrough_; }
    // A round trip, after which the server has carried out everything sent so far.
    void Sync();
    // Whether a pixel holds its colour itself; through a palette it holds only an index into one.
    bool TrueColour() const { return trueColour_; }
    int Depth() const { return depth_; }
    // Asks the window manager to keep the window above the others.
    void AssertAbove(std::uint32_t window);
    // Before the window is first mapped: kept out of the task bar and the pager.
    void MarkUtilityWindow(std::uint32_t window);

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::optional<POINT> eventPointer_;
    unsigned repliedThrough_ = 0;
    int width_ = 0, height_ = 0;
    int depth_ = 24, bitsPerPixel_ = 32, scanlinePad_ = 32;
    bool trueColour_ = false;
    bool msbFirst_ = false;
    std::uint32_t masks_[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu}; // red, green, blue
    int shifts_[3] = {16, 8, 0};
    std::uint32_t maxima_[3] = {255, 255, 255};
};

XScreen& TheScreen();

} // namespace toolkit::qt
