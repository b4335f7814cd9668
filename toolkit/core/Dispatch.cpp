#include "toolkit/core/Backend.h"

#include <exception>

namespace toolkit {

struct EndRequest {};

namespace {
std::uint64_t serial = 0;
bool ending = false;
int depth = 0;
} // namespace

std::uint64_t EventSerial() { return serial; }
bool Ending() { return ending; }

void End() { throw EndRequest{}; }

void Dispatch(const std::function<void()>& handler)
{
    if (ending || !handler)
        return;
    ++serial;
    ++depth;
    try {
        handler();
        --depth;
        if (depth == 0)
            backend::EventDone();
        return;
    } catch (const EndRequest&) {
        --depth;
        // A nested dispatch (an event delivered while a handler ran) must not swallow the end.
        if (depth > 0)
            throw;
        ending = true;
        backend::Quit(0);
        return;
    } catch (const RaisedError& error) {
        --depth;
        if (depth > 0)
            throw;
        ending = true;
        backend::Fatal(error);
        return;
    } catch (const std::exception& error) {
        --depth;
        if (depth > 0)
            throw;
        ending = true;
        backend::Fatal(RaisedError{-1, "toolkit", error.what()});
        return;
    }
}

namespace testing {
// Lets one test process run the program many times.
void ResetDispatch()
{
    ending = false;
    depth = 0;
}
} // namespace testing

} // namespace toolkit
