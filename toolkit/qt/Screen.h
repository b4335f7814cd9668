// The real X screen: the root window's pixels and the real pointer, in device pixels.
#pragma once

#include "toolkit/core/Backend.h"
#include "toolkit/qt/screen/PixelSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct xcb_connection_t;

namespace toolkit::qt {

class XSource;

class XScreen final : public backend::ScreenSource {
public:
    XScreen();
    ~XScreen() override;
    int Width() override { return width_; }
    int Height() override { return height_; }
    // Through the pixel source chosen at start (Choose.h); the X server's own until then.
    bool Read(int x, int y, int w, int h, COLORREF* out) override;
    void ContextTaken(HDC dc) override;
    void ContextGiven(HDC dc) override;
    // A pick that no press began (the command line's) begins and ends, as a press's does.
    void BeginPick();
    void EndPick();
    // Inside a mouse event, the event's own place (backend::EventPointer): the server sent it with
    // the event, so the pointer is not asked for again. A pixel source asks here too (Screencopy).
    POINT Pointer() override;
    bool MovePointer(int x, int y) override;
    std::vector<Rect> Monitors() override;
    bool OnMonitor(int x, int y) override;
    std::string Why() override;
    // The screen's size again, after a change of the monitors.
    void Refresh();
    bool Connected() const { return connection_ != nullptr; }
    xcb_connection_t* Connection() const { return connection_; }
    // The sequence number of the last request on the connection whose reply has come: the server has
    // carried out every request before it.
    unsigned RepliedThrough() const { return repliedThrough_; }
    // A round trip, after which the server has carried out everything sent so far. Screencopy asks for
    // one, and for the pointer, while it reads: the cursor a pick hides must be gone from its frames.
    void Sync();
    // Whether a pixel holds its colour itself; through a palette it holds only an index into one.
    bool TrueColour() const;
    int Depth() const;
    // The X server's own read of its root window (null without a connection).
    XSource* X() const { return x_.get(); }
    // Where the pixels come from: the X source, or one that reads what X cannot.
    PixelSource* Pixels() const { return pixels_; }
    void UsePixels(std::unique_ptr<PixelSource> source);
    // A source's picture came for a read it could not serve when asked (its pictures come later than
    // its reads): whoever reads on the pointer's behalf now, the control holding a pick, reads again.
    void PixelsArrived()
    {
        if (pixelsArrived_)
            pixelsArrived_();
    }
    void OnPixelsArrived(std::function<void()> handler) { pixelsArrived_ = std::move(handler); }
    // Asks the window manager to keep the window above the others; while the pixel source's desktop
    // asks the user something, its dialog comes first, and the window is kept above again after.
    void AssertAbove(std::uint32_t window);
    // Before the window is first mapped: kept out of the task bar and the pager.
    void MarkUtilityWindow(std::uint32_t window);

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    unsigned repliedThrough_ = 0;
    int width_ = 0, height_ = 0;
    std::unique_ptr<XSource> x_;
    std::unique_ptr<PixelSource> other_;
    PixelSource* pixels_ = nullptr;
    std::function<void()> pixelsArrived_;
    HDC pickContext_ = nullptr; // taken by a press, held until its release
    void HideCursor(bool hide);
    void SetAbove(std::uint32_t window, bool above);
    // _NET_WM_STATE, then its ABOVE, STAYS_ON_TOP, SKIP_TASKBAR and SKIP_PAGER, asked for once.
    const std::vector<std::uint32_t>& StateAtoms();
    std::vector<std::uint32_t> stateAtoms_;
    void FollowAsking();
    std::set<std::uint32_t> above_; // the windows kept above the others
    bool asking_ = false;
    bool xfixesAsked_ = false, xfixes_ = false, cursorHidden_ = false;
};

XScreen& TheScreen();

} // namespace toolkit::qt
