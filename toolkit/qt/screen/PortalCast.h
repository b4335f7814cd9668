// A ScreenCast session of the desktop portal and its PipeWire stream of one monitor: the refresh reads
// the newest frame. The compositor sends a frame only when the screen changed, so a still screen costs
// nothing. The session's restore token is kept with the settings, so the desktop asks only once.
#pragma once

#include "toolkit/qt/screen/ScreenFrame.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace toolkit::qt {

class PortalBus;

class PortalCast {
public:
    enum class State { Idle, Starting, Streaming, Failed };

    // storeToken runs on the window's thread with each new restore token.
    PortalCast(PortalBus& bus, int xWidth, int xHeight, std::string restoreToken,
               std::function<void(const std::string&)> storeToken);
    ~PortalCast();
    PortalCast(const PortalCast&) = delete;
    PortalCast& operator=(const PortalCast&) = delete;

    // Opens the session (once); the stream's frames follow on PipeWire's thread.
    void Start();
    State Current() const;
    // The newest frame's pixels for the rectangle; false when there is none yet or it lies outside.
    bool Read(int x, int y, int w, int h, COLORREF* out) const;
    // A held pick reads its own frozen frame: meanwhile the desktop renders no frames for the cast, and
    // the first read after waits for a frame that is new.
    void Pause(bool pause);
    // A copy of the newest frame; false when there is none.
    bool Newest(ScreenFrame& frame) const;
    // Waits up to ms for a first frame; true when there is one.
    bool WaitForFrame(int ms) const;
    std::string Why() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_; // answers on the bus thread hold it weakly
};

} // namespace toolkit::qt
