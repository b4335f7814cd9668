/*
 * Runs a small X client on a thread of its own that can take over the clipboard from a program
 * about to leave. The constructor does its setup on the connection before the thread starts; from
 * then until the join only Run touches State, so State needs no lock. The text and the count that
 * tests read are separate copies, written by Run and read under mutex_. A hand-over spans two
 * events: the save request starts a fetch of the text, and the owner's answer ends it and releases
 * the reply held back until then.
 */
#include "ClipboardManager.h"

#include "XSession.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace xtest {

namespace {
// Answers a selection request. The property names where the data was stored on the requestor's
// window, and XCB_ATOM_NONE tells it the request is refused. The event is only queued here; Run
// flushes it at the top of its next round.
void Notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // xcb_send_event reads 32 bytes whatever the event's type, and the notify struct is shorter,
    // so it is copied into a zeroed buffer of the full size.
    char event[32] = {};
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
}
} // namespace

// What Run works with: the connection, the interned atoms, the helper window and how far a
// hand-over has come.
struct ClipboardManager::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t manager, saveTargets, clipboard, targets, utf8, text, plain, property;
    bool owns = false;     // the clipboard, once taken over
    bool fetching = false; // the text asked of the clipboard's owner
    // A copy of the request still to be answered, since the event it came in is freed at the end
    // of its round.
    xcb_selection_request_event_t saveRequest{};
    std::string text_;
};

ClipboardManager::ClipboardManager() : state_(new State)
{
    // Starts a server if none is in use and so sets DISPLAY, which xcb_connect reads when given no
    // name.
    Server();
    State& s = *state_;
    s.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(s.c))
        throw std::runtime_error("the clipboard manager cannot connect to the test X server");
    s.manager = Intern(s.c, "CLIPBOARD_MANAGER");
    s.saveTargets = Intern(s.c, "SAVE_TARGETS");
    s.clipboard = Intern(s.c, "CLIPBOARD");
    s.targets = Intern(s.c, "TARGETS");
    s.utf8 = Intern(s.c, "UTF8_STRING");
    s.text = Intern(s.c, "TEXT");
    s.plain = Intern(s.c, "text/plain;charset=utf-8");
    s.property = Intern(s.c, "SWATCHLY_TEST_SAVED");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(s.c)).data;
    s.window = xcb_generate_id(s.c);
    // Never mapped: the window exists to own selections and to receive the converted text as a
    // property.
    xcb_create_window(s.c, XCB_COPY_FROM_PARENT, s.window, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    xcb_set_selection_owner(s.c, s.window, s.manager, XCB_CURRENT_TIME);
    // Setting an owner brings no reply, so the server is asked who holds the selection now. The
    // round trip also means the ownership is settled before the constructor returns.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(s.c, xcb_get_selection_owner(s.c, s.manager), nullptr);
    const bool ours = owner && owner->owner == s.window;
    std::free(owner);
    // No destructor runs for an object whose constructor throws, so the connection and the state
    // are released here.
    if (!ours) {
        xcb_disconnect(s.c);
        delete state_;
        throw std::runtime_error("another client holds CLIPBOARD_MANAGER");
    }
    // Comes last, because Run reads the state without a lock from its first line on.
    thread_ = std::thread([this] { Run(); });
}

ClipboardManager::~ClipboardManager()
{
    // Run still uses the connection until it sees the flag, so the join has to come before the
    // disconnect.
    stop_ = true;
    thread_.join();
    xcb_disconnect(state_->c); // gives up both selections
    delete state_;
}

// Returns a copy made under the lock, as the thread may replace the text at any hand-over.
std::string ClipboardManager::Saved()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return saved_;
}

int ClipboardManager::HandOvers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handOvers_;
}

void ClipboardManager::Run()
{
    State& s = *state_;
    const int fd = xcb_get_file_descriptor(s.c);
    while (!stop_) {
        // Sends what the last round's handlers queued; without it the answers would sit in the
        // buffer while poll waits.
        xcb_flush(s.c);
        xcb_generic_event_t* e = xcb_poll_for_event(s.c);
        if (!e) {
            if (xcb_connection_has_error(s.c))
                return;
            // Sleeps until the server sends something, but 20 ms at most, so that stop_ is noticed
            // soon on a quiet connection.
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
            continue;
        }
        // The top bit marks an event sent by another client, as a selection owner's answer is: 31
        // arrives as 159, and the mask makes it 31 again.
        switch (e->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST: {
            const auto& r = *reinterpret_cast<xcb_selection_request_event_t*>(e);
            // Older clients may leave the property unset; by convention the target's atom then
            // names it.
            const xcb_atom_t property = r.property != XCB_ATOM_NONE ? r.property : r.target;
            // A second save request during a fetch fails this test and ends in the last branch,
            // refused, so saveRequest is not overwritten.
            if (r.selection == s.manager && r.target == s.saveTargets && !s.fetching) {
                // The owner is leaving: ask it for the text; the answer to it waits until we have it.
                s.saveRequest = r;
                s.fetching = true;
                // Removes what an earlier fetch may have left, so that old text cannot pass for
                // the new answer.
                xcb_delete_property(s.c, s.window, s.property);
                xcb_convert_selection(s.c, s.window, s.clipboard, s.utf8, s.property, XCB_CURRENT_TIME);
            } else if (r.selection == s.clipboard && s.owns && r.target == s.targets) {
                const xcb_atom_t offered[] = {s.targets, s.utf8, XCB_ATOM_STRING, s.text, s.plain};
                xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32, 5, offered);
                Notify(s.c, r, property);
            } else if (r.selection == s.clipboard && s.owns &&
                       (r.target == s.utf8 || r.target == XCB_ATOM_STRING || r.target == s.text ||
                        r.target == s.plain)) {
                // Every target but STRING is answered with the type UTF8_STRING, TEXT and the MIME
                // type included.
                const xcb_atom_t type = r.target == XCB_ATOM_STRING ? static_cast<xcb_atom_t>(XCB_ATOM_STRING) : s.utf8;
                xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, r.requestor, property, type, 8,
                                    static_cast<std::uint32_t>(s.text_.size()), s.text_.data());
                Notify(s.c, r, property);
            } else {
                Notify(s.c, r, XCB_ATOM_NONE);
            }
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto& n = *reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if (!s.fetching || n.requestor != s.window)
                break;
            s.fetching = false;
            bool taken = false;
            if (n.property != XCB_ATOM_NONE) {
                // The length counts units of four bytes, so up to 262144 bytes are read. The 1 has
                // the property deleted once it is read to its end.
                xcb_get_property_reply_t* p = xcb_get_property_reply(
                    s.c, xcb_get_property(s.c, 1, s.window, s.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                    nullptr);
                // A missing property has format 0 and does not count as taken; an empty text of
                // format 8 does.
                if (p && p->format == 8) {
                    s.text_.assign(static_cast<const char*>(xcb_get_property_value(p)),
                                   static_cast<std::size_t>(xcb_get_property_value_length(p)));
                    taken = true;
                }
                std::free(p);
            }
            if (taken) {
                // Queued ahead of the answer below: the leaving program may exit once it is
                // answered, and by then the clipboard has its new owner.
                xcb_set_selection_owner(s.c, s.window, s.clipboard, XCB_CURRENT_TIME);
                s.owns = true;
                std::lock_guard<std::mutex> lock(mutex_);
                saved_ = s.text_;
                ++handOvers_;
            }
            const xcb_atom_t property =
                s.saveRequest.property != XCB_ATOM_NONE ? s.saveRequest.property : s.saveRequest.target;
            Notify(s.c, s.saveRequest, taken ? property : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
            break;
        }
        case XCB_SELECTION_CLEAR:
            // Another client has copied something. Requests for the clipboard are refused until
            // the next hand-over.
            if (reinterpret_cast<xcb_selection_clear_event_t*>(e)->selection == s.clipboard)
                s.owns = false;
            break;
        default:
            break;
        }
        std::free(e);
    }
}

} // namespace xtest
