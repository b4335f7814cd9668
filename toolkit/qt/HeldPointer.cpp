#include "toolkit/qt/HeldPointer.h"

#include "toolkit/qt/SwayMoves.h"
#include "toolkit/qt/XConnection.h"
#include "toolkit/qt/Screen.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QRect>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace toolkit::qt {

namespace {
struct Hold {
    const void* owner = nullptr; // nobody: the pointer is not held
    xcb_window_t window = 0;
    // Of the grab, in full: an event older than it belongs to an earlier hold. The events' own 16 bits
    // wrap within minutes of a pick, every request on the connection counting.
    unsigned sequence = 0;
    HeldPointer::Moved moved;
    QPointer<QSocketNotifier> notifier;
    // Where sway moves the window during the hold: the window's place at the press. sway goes on giving
    // the pointer relative to where the window was when the button went down, which XWayland takes as
    // relative to where it is now.
    std::optional<QPoint> pressOrigin;
};
Hold hold;

// A motion as the server reports it (in the window, on the screen), put right where sway moved the
// window since the press.
HeldPointer::Motion Motion(QPoint window, QPoint root, std::uint16_t state)
{
    if (!hold.pressOrigin)
        return {window, root, state};
    const QPoint now = root - window; // the window's place as the server had it
    const QPoint real = *hold.pressOrigin + window;
    return {real - now, real, state};
}

xcb_connection_t* Own() { return TheScreen().Connection(); }

void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

bool Current(const xcb_generic_event_t& e) { return static_cast<std::int32_t>(e.full_sequence - hold.sequence) >= 0; }

void Release()
{
    hold.owner = nullptr;
    hold.moved = nullptr;
    xcb_ungrab_pointer(Own(), XCB_CURRENT_TIME);
    xcb_flush(Own());
}

// A button's event goes on to Qt as if the server had sent it there; the last button up ends the hold
// first, so that the pointer is free by the time Qt handles the release. Qt takes such core events
// because it is kept off XInput 2 (OneDevicePixelPerPixel).
void PassOn(const xcb_generic_event_t& e)
{
    const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(e);
    const bool release = (e.response_type & 0x7F) == XCB_BUTTON_RELEASE;
    const std::uint16_t buttons =
        XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    const std::uint16_t bit = static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (b.detail - 1));
    const xcb_window_t window = hold.window;
    if (release && (b.state & buttons & ~bit) == 0)
        Release();
    xcb_connection_t* qt = QtConnection();
    if (!qt)
        return;
    xcb_button_press_event_t copy = b;
    copy.event = window;
    xcb_send_event(qt, 0, window, release ? XCB_EVENT_MASK_BUTTON_RELEASE : XCB_EVENT_MASK_BUTTON_PRESS,
                   reinterpret_cast<const char*>(&copy));
    xcb_flush(qt);
}

// A release the server sent to nobody, as Qt would have had it, so that Qt does not go on believing
// the button is down.
void PassOnLostRelease(const xcb_query_pointer_reply_t& p, xcb_window_t window, std::uint32_t time)
{
    xcb_connection_t* qt = QtConnection();
    if (!qt)
        return;
    xcb_button_release_event_t e{};
    e.response_type = XCB_BUTTON_RELEASE;
    e.detail = 1;
    e.time = time;
    e.root = p.root;
    e.event = window;
    e.root_x = p.root_x;
    e.root_y = p.root_y;
    e.event_x = p.win_x;
    e.event_y = p.win_y;
    e.state = static_cast<std::uint16_t>(p.mask | XCB_BUTTON_MASK_1);
    e.same_screen = p.same_screen;
    xcb_send_event(qt, 0, window, XCB_EVENT_MASK_BUTTON_RELEASE, reinterpret_cast<const char*>(&e));
    xcb_flush(qt);
}

// What the connection has for us: only the last motion of a burst is handled, and a button's event
// after the motion before it. Events read while a reply was waited for, in a move or anywhere else,
// are taken from the queue, since the socket will not signal them again.
void Pump(bool readSocket)
{
    xcb_connection_t* c = Own();
    // One read of the socket, which takes all it has; the rest comes from the queue.
    bool fresh = readSocket;
    for (;;) {
        std::optional<HeldPointer::Motion> last;
        while (xcb_generic_event_t* e = fresh ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
            fresh = false;
            const std::uint8_t type = e->response_type & 0x7F;
            if (hold.owner && Current(*e)) {
                if (type == XCB_MOTION_NOTIFY) {
                    const auto& m = *reinterpret_cast<const xcb_motion_notify_event_t*>(e);
                    last = Motion(QPoint(m.event_x, m.event_y), QPoint(m.root_x, m.root_y), m.state);
                    // The button came up where this hold could not see it: the hold is over.
                    if (!(m.state & XCB_BUTTON_MASK_1)) {
                        last.reset();
                        Release();
                    }
                } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
                    if (last && hold.moved) {
                        const HeldPointer::Moved moved = hold.moved; // the handler may end the hold
                        moved(*last);
                    }
                    last.reset();
                    if (hold.owner)
                        PassOn(*e);
                }
            }
            std::free(e);
        }
        fresh = false;
        if (!last || !hold.owner || !hold.moved)
            return;
        // A copy: the handler may end the hold.
        const HeldPointer::Moved moved = hold.moved;
        moved(*last);
    }
}
} // namespace

bool HeldPointer::Take(QWindow& window, const void* owner, QPoint pressedAt, std::uint32_t time, Moved moved)
{
    xcb_connection_t* qt = QtConnection();
    xcb_connection_t* c = Own();
    if (!qt || !c || hold.owner)
        return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Only a button really down: a press that did not come from the server has no release to end the hold.
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, id), nullptr);
    const bool down = p && (p->mask & XCB_BUTTON_MASK_1);
    std::free(p);
    if (!down)
        return false;
    // The press gave the pointer to Qt's connection; another can take it only once that has let go.
    xcb_ungrab_pointer(qt, XCB_CURRENT_TIME);
    Sync(qt);
    const xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
        c, 0, id, XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* g = xcb_grab_pointer_reply(c, cookie, nullptr);
    const bool grabbed = g && g->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(g);
    // Not taken: Qt goes on with the events the server sends its window.
    if (!grabbed)
        return false;
    hold.owner = owner;
    hold.window = id;
    hold.pressOrigin.reset();
    hold.sequence = cookie.sequence;
    hold.moved = std::move(moved);
    // Between Qt's letting go and the grab, the pointer belonged to nobody: a move then went to the
    // window under it, not here, and so did a release. Where the pointer is now makes up for them.
    if (xcb_query_pointer_reply_t* now = xcb_query_pointer_reply(c, xcb_query_pointer(c, id), nullptr)) {
        if (SwayPlaces())
            hold.pressOrigin = QPoint(now->root_x - now->win_x, now->root_y - now->win_y);
        const QRect inside(QPoint(0, 0), window.size() * window.devicePixelRatio());
        if (!(now->mask & XCB_BUTTON_MASK_1)) {
            // Released over the window, the release went to Qt; elsewhere, to nobody.
            Release();
            if (!inside.contains(now->win_x, now->win_y))
                PassOnLostRelease(*now, id, time);
        } else if (QPoint(now->root_x, now->root_y) != pressedAt) {
            const HeldPointer::Moved handler = hold.moved;
            handler(Motion(QPoint(now->win_x, now->win_y), QPoint(now->root_x, now->root_y), now->mask));
        }
        std::free(now);
    }
    if (!hold.owner)
        return false;
    if (!hold.notifier) {
        hold.notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, qApp);
        QObject::connect(hold.notifier, &QSocketNotifier::activated, [] { Pump(true); });
        // Before the event loop sleeps: what a reply wait elsewhere read off the socket (a tick's
        // screen read, a repaint's round trip) would otherwise wait for the next event.
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance())
            QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, hold.notifier, [] {
                if (hold.owner)
                    Pump(false);
            });
    }
    return true;
}

void HeldPointer::Drop(const void* owner)
{
    if (owner && hold.owner == owner)
        Release();
}

bool HeldPointer::TakenBy(const void* owner) { return owner && hold.owner == owner; }

} // namespace toolkit::qt
