#include "toolkit/core/Backend.h"
#include "toolkit/core/Gdi.h"
#include "SwatchlyIdentity.h"

#include <algorithm>
#include <exception>
#include <cstdio>
#include <utility>

namespace toolkit {

struct EndRequest {};

namespace {
std::uint64_t serial = 0;
bool ending = false;
int depth = 0;
// An end (End, a raised error) asked for by an event delivered inside a nested loop: kept for the
// program's own frame, so no exception unwinds through the loop's frames (Qt's, the system's).
std::exception_ptr pending;

// The end of the program, from the outermost dispatch.
void Finish(std::exception_ptr end)
{
    const bool ended = std::exchange(ending, true); // the session may have ended meanwhile, with its status
    try {
        std::rethrow_exception(end);
    } catch (const EndRequest&) {
        if (!ended)
            backend::Quit(0);
    } catch (const RaisedError& error) {
        if (!ended)
            backend::Fatal(error);
    } catch (const std::exception& error) {
        if (!ended)
            backend::Fatal(RaisedError{-1, "toolkit", error.what()});
    } catch (...) {
        if (!ended)
            backend::Fatal(RaisedError{-1, "toolkit", "An unexpected error ended " SWATCHLY_NAME "."});
    }
}
} // namespace

std::uint64_t EventSerial() { return serial; }
bool Ending() { return ending; }

void End() { throw EndRequest{}; }

void Dispatch(const std::function<void()>& handler)
{
    if (ending || pending || !handler)
        return;
    ++serial;
    ++depth;
    try {
        handler();
    } catch (...) {
        if (--depth > 0) {
            // An event delivered while a handler waits in a nested loop: the loop is asked to return,
            // and the handler that started it meets the end when it is back (ResumePendingEnd).
            pending = std::current_exception();
            backend::LeaveNestedLoop();
            return;
        }
        Finish(std::current_exception());
        return;
    }
    if (--depth > 0)
        return;
    gdi::SettleReads();
    // The handler ran out without meeting an end that a nested event asked for: it is ended here.
    if (pending)
        Finish(std::exchange(pending, nullptr));
    else
        backend::EventDone();
}

void ResumePendingEnd()
{
    if (pending && depth > 0)
        std::rethrow_exception(std::exchange(pending, nullptr));
}

int EndSession(Form& form, std::int16_t mode)
{
    ending = true;
    if (form.Unloaded())
        return 0;
    std::string failure;
    try {
        form.Unload(mode);
        return 0;
    } catch (const RaisedError& error) {
        failure = error.Description + " (" + error.Source + ", error " + std::to_string(error.Number) + ")";
    } catch (const EndRequest&) {
        return 0;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    std::fprintf(stderr, SWATCHLY_COMMAND ": %s The settings were not saved.\n", failure.c_str());
    return 1;
}

int ExitStatus(int loopStatus) { return FailedSaves() > 0 ? std::max(loopStatus, 1) : loopStatus; }

namespace {
std::optional<POINT> eventPointer;
} // namespace

backend::EventPointer::EventPointer(POINT at) : outer_(std::exchange(eventPointer, at)) {}
backend::EventPointer::~EventPointer() { eventPointer = outer_; }
std::optional<POINT> backend::EventPointer::Current() { return eventPointer; }
void backend::EventPointer::Forget() { eventPointer.reset(); }

namespace testing {
// Lets one test process run the program many times.
void ResetDispatch()
{
    ending = false;
    depth = 0;
    pending = nullptr;
}
} // namespace testing

} // namespace toolkit
