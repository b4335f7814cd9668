// The floor of an idle tick on this machine: a plain xcb client, no Qt and no window, that sleeps to
// each 200 ms tick and then makes the one read every tick must make, a 21 x 21 square of the screen at
// the program's first point. What it costs is the wake-up and the round trip, and nothing of a
// toolkit's. pick_bench measures its CPU beside the bare Qt timer's and the program's.
//
// It ends when the server goes away, when a read fails (exit status 1, so the bench sees that no reads
// were made) or on a termination signal.

#include <xcb/xcb.h>

#include <cstdlib>
#include <ctime>
#include <poll.h>

namespace {
constexpr long TickNanos = 200'000'000;

timespec After(timespec t, long nanos)
{
    t.tv_nsec += nanos;
    while (t.tv_nsec >= 1'000'000'000) {
        t.tv_nsec -= 1'000'000'000;
        ++t.tv_sec;
    }
    return t;
}

// What is left from now until the deadline, zero once it has passed.
timespec Until(const timespec& deadline)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left =
        (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1'000'000'000LL + (deadline.tv_nsec - now.tv_nsec);
    if (left < 0)
        left = 0;
    return timespec{static_cast<time_t>(left / 1'000'000'000LL), static_cast<long>(left % 1'000'000'000LL)};
}
} // namespace

int main()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    pollfd server{xcb_get_file_descriptor(connection), POLLIN, 0};
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (;;) {
        // Ticks at fixed times, as a repeating timer keeps them, however long a read took.
        deadline = After(deadline, TickNanos);
        for (;;) {
            const timespec left = Until(deadline);
            if (left.tv_sec == 0 && left.tv_nsec == 0)
                break;
            // Waits on the connection as an event loop does; nothing is selected, so nothing comes
            // unless the server goes away.
            if (ppoll(&server, 1, &left, nullptr) > 0) {
                while (xcb_generic_event_t* e = xcb_poll_for_event(connection))
                    std::free(e);
                if (xcb_connection_has_error(connection))
                    return 0;
            }
        }
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 290, 290, 21, 21, ~0u), nullptr);
        if (!reply) {
            xcb_disconnect(connection);
            return 1;
        }
        std::free(reply);
    }
}
