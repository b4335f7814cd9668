/*
 * Starts or stops the backend's timer only when the control's state differs from what is running,
 * so an unrelated change does not restart the interval.
 */
#include "toolkit/core/TimerPeer.h"

namespace toolkit {

void TimerPeerBase::Changed(Control&, unsigned)
{
    if (timer_.Enabled != False && timer_.Interval > 0) {
        if (!running_ || interval_ != timer_.Interval) {
            Start(static_cast<unsigned>(timer_.Interval.Get()));
            running_ = true;
            interval_ = timer_.Interval;
        }
    } else if (running_) {
        Stop();
        running_ = false;
    }
}

} // namespace toolkit
