#include "toolkit/core/Backend.h"

#include <exception>
#include <iostream>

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
    } catch (...) {
        // A nested dispatch (an event delivered while a handler ran) hands the end on to the outer one.
        if (--depth > 0)
            throw;
        ending = true;
        try {
            throw;
        } catch (const EndRequest&) {
            backend::Quit(0);
        } catch (const RaisedError& error) {
            backend::Fatal(error);
        } catch (const std::exception& error) {
            backend::Fatal(RaisedError{-1, "toolkit", error.what()});
        }
        return;
    }
    if (--depth == 0)
        backend::EventDone();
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
    std::cerr << "swatchly: " << failure << " The settings were not saved.\n";
    return 1;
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
