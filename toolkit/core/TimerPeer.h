// A timer's peer: the backend's timer runs exactly while the control is enabled with an interval, and
// starts again when the interval changes. A backend supplies the start and the stop.
#pragma once

#include "toolkit/Controls.h"

namespace toolkit {

class TimerPeerBase : public Peer {
public:
    explicit TimerPeerBase(Timer& timer) : timer_(timer) {}
    Timer& Owner() const { return timer_; }
    void Changed(Control& control, unsigned what) final;

protected:
    // Starts the backend's timer at this interval, or starts it again at a new one.
    virtual void Start(unsigned milliseconds) = 0;
    virtual void Stop() = 0;
    bool Running() const { return running_; }

private:
    Timer& timer_;
    bool running_ = false;
    int interval_ = 0;
};

} // namespace toolkit
