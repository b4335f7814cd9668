#include "toolkit/qt/HeldMoves.h"

#include "toolkit/qt/SwayMoves.h"
#include "toolkit/qt/XConnection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace toolkit::qt {

namespace {
bool held = false;
// Under a window manager a move may never come back as our own notification; those are forgotten.
constexpr std::size_t MaxAwaited = 64;
} // namespace

void HeldMoves::Press() { held = true; }
void HeldMoves::Release(bool last)
{
    if (last)
        held = false;
}
bool HeldMoves::Held() { return held; }

void HeldMoves::Configure(QWindow& window, QPoint place, bool keepFromQt)
{
    xcb_connection_t* c = QtConnection();
    if (!c) {
        window.setPosition(place);
        return;
    }
    if (SwayPlaces()) {
        SwayMove(static_cast<std::uint32_t>(window.winId()), place);
        last_ = place;
        return;
    }
    const std::uint32_t values[] = {static_cast<std::uint32_t>(place.x()), static_cast<std::uint32_t>(place.y())};
    const xcb_void_cookie_t cookie = xcb_configure_window(c, static_cast<xcb_window_t>(window.winId()),
                                                          XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    last_ = place;
    if (!keepFromQt)
        return;
    if (sent_.size() == MaxAwaited)
        sent_.pop_front();
    sent_.push_back(Sent{static_cast<std::uint16_t>(cookie.sequence), place});
}

void HeldMoves::Listen(QWindow& window, bool structure)
{
    xcb_connection_t* c = QtConnection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!structure) {
        // Read afresh for each gesture, so what is put back is what Qt asks for now.
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
        if (!a)
            return;
        qtEventMask_ = a->your_event_mask;
        std::free(a);
        muted_ = true;
        const std::uint32_t mask = qtEventMask_ & ~static_cast<std::uint32_t>(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
    } else if (muted_) {
        muted_ = false;
        xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &qtEventMask_);
    }
}

void HeldMoves::Move(QWindow& window, QPoint place)
{
    if (!unsettled_) {
        last_ = window.position();
        unsettled_ = true;
        Listen(window, false);
    }
    if (place != last_)
        Configure(window, place, true);
}

bool HeldMoves::Swallow(const void* xcbEvent, std::uint32_t window)
{
    const auto* e = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // Only the server's own notification of our request: one a window manager sends (synthetic) tells
    // Qt where the manager really put the window, and Qt must hear it.
    if (sent_.empty() || e->response_type != XCB_CONFIGURE_NOTIFY)
        return false;
    const auto* n = static_cast<const xcb_configure_notify_event_t*>(xcbEvent);
    if (n->window != window)
        return false;
    for (auto it = sent_.begin(); it != sent_.end(); ++it)
        if (it->sequence == n->sequence && it->place == QPoint(n->x, n->y)) {
            sent_.erase(sent_.begin(), it + 1);
            return true;
        }
    return false;
}

// Where sway has put the window, told to Qt as a window manager tells it (a synthetic notification, whose
// place Qt takes as it stands): Qt's own move would be a request sway answers by centring the window.
void HeldMoves::TellQt(QWindow& window, QPoint place)
{
    xcb_connection_t* c = QtConnection();
    if (!c)
        return;
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = e.window = static_cast<xcb_window_t>(window.winId());
    e.x = static_cast<std::int16_t>(place.x());
    e.y = static_cast<std::int16_t>(place.y());
    e.width = static_cast<std::uint16_t>(window.width() * window.devicePixelRatio());
    e.height = static_cast<std::uint16_t>(window.height() * window.devicePixelRatio());
    xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&e));
}

void HeldMoves::Settle(QWindow& window, QPoint place)
{
    unsettled_ = false;
    Listen(window, true); // before the last move, so that Qt hears of it
    if (SwayPlaces()) {
        SwayMove(static_cast<std::uint32_t>(window.winId()), place);
        TellQt(window, place);
        return;
    }
    if (window.position() != place)
        window.setPosition(place); // Qt moves it and knows
    else
        Configure(window, place, false); // Qt thinks it is there already; the server learns, and Qt hears it
}

} // namespace toolkit::qt
