// A ScreenCast session of the desktop portal and its PipeWire stream of one monitor: the refresh and
// the press read the newest frame. The compositor sends a frame only when the screen changed, so a
// still screen costs nothing. The session's restore token is kept with the settings, so the desktop
// asks only once.
#pragma once

#include "toolkit/wayland/ScreenFrame.h"

#include <functional>
#include <memory>
#include <string>

namespace toolkit::qt {

class PortalBus;

class PortalCast {
public:
    // Starting until the stream's first frame (the desktop may be asking the user meanwhile); Declined
    // when the user said no; Failed when the desktop failed, answered wrongly or never.
    enum class State { Starting, Streaming, Declined, Failed };

    // Opens the session at once; its answers and the stream's frames follow on the bus's and
    // PipeWire's threads. hideCursor: the desktop can leave the pointer out of the frames. storeToken
    // runs on the window's thread with each new restore token, arrived with the first frame.
    PortalCast(PortalBus& bus, int xWidth, int xHeight, std::string restoreToken, bool hideCursor,
               std::function<void(const std::string&)> storeToken, std::function<void()> arrived);
    ~PortalCast();
    PortalCast(const PortalCast&) = delete;
    PortalCast& operator=(const PortalCast&) = delete;

    State Current() const;
    // The newest frame's pixels for the rectangle; false when there is none yet or it lies outside.
    bool Read(int x, int y, int w, int h, COLORREF* out) const;
    // A copy of the newest frame; false when there is none.
    bool Newest(ScreenFrame& frame) const;
    std::string Why() const;
    // A frame came: the cast ran before whatever ended it.
    bool Streamed() const;
    // The desktop closed the session (the user stopped sharing, say), as opposed to its stream ending.
    bool ClosedByDesktop() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_; // the answers on the bus thread hold it weakly
};

} // namespace toolkit::qt
