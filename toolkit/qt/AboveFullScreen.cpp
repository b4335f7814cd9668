#include "toolkit/qt/AboveFullScreen.h"

#include "toolkit/qt/XConnection.h"
#include "toolkit/qt/Screen.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace toolkit::qt {

namespace {

// Adds to what this connection already hears from a window: another client's window, or the root.
void Hear(xcb_connection_t* c, xcb_window_t window, std::uint32_t events)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!a)
        return;
    const std::uint32_t mask = a->your_event_mask | events;
    std::free(a);
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

class Watch;
Watch* current = nullptr; // the watch alive, for a wait that outlives it

class Watch final : public QAbstractNativeEventFilter {
public:
    Watch(xcb_connection_t* c, QWidget& window)
        : c_(c), own_(static_cast<xcb_window_t>(window.winId())),
          root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root)
    {
        const std::vector<std::uint32_t> atoms =
            Atoms(c, {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"});
        active_ = atoms[0];
        state_ = atoms[1];
        fullScreen_ = atoms[2];
        // Qt's own connection, whose events Qt's loop reads: nothing here waits on a socket of its own.
        current = this;
        Hear(c_, root_, XCB_EVENT_MASK_PROPERTY_CHANGE);
        Check();
    }
    ~Watch() override { current = nullptr; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) == XCB_REPARENT_NOTIFY) {
            const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
            if (waiting_ && r->window == own_ && r->parent == root_)
                Show();
            return false;
        }
        if ((e->response_type & 0x7F) == XCB_UNMAP_NOTIFY || (e->response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
            // Both begin with the window they tell of after the event window.
            const auto* u = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
            if (u->window == watched_ && u->event == watched_)
                Check();
            return false;
        }
        if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if ((p->window == root_ && p->atom == active_) || (p->window == watched_ && p->atom == state_))
            Check();
        return false; // Qt hears of them too
    }

private:
    xcb_window_t ActiveWindow()
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, active_, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t w = XCB_WINDOW_NONE;
        if (r && xcb_get_property_value_length(r) >= 4)
            std::memcpy(&w, xcb_get_property_value(r), 4);
        std::free(r);
        return w;
    }

    bool Viewable(xcb_window_t w)
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }

    bool FullScreen(xcb_window_t w)
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, state_, XCB_ATOM_ATOM, 0, 32), nullptr);
        bool full = false;
        if (r) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                full = full || atoms[i] == fullScreen_;
        }
        std::free(r);
        return full;
    }

    // Whether another program's full-screen window is the active one now.
    void Check()
    {
        const xcb_window_t w = ActiveWindow();
        if (w != watched_ && w != XCB_WINDOW_NONE && w != own_) {
            watched_ = w;
            // Its going full-screen while active, and its going away (closed, or hidden).
            Hear(c_, w, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        }
        // Our own window active (the user clicked it) changes nothing: the full-screen one is still there.
        if (w == own_)
            return;
        const bool over = w != XCB_WINDOW_NONE && Viewable(w) && FullScreen(w);
        if (waiting_)
            return; // the change under way goes on; the next notice of the active window decides again
        if (over != over_)
            Manage(!over);
        else if (over_)
            Raise(); // above whatever the window manager raised meanwhile
        xcb_flush(c_);
    }

    void Raise()
    {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, own_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }

    xcb_window_t Parent()
    {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, own_), nullptr);
        const xcb_window_t parent = r ? r->parent : root_;
        std::free(r);
        return parent;
    }

    // The window manager only looks at a window's override-redirect when it is mapped: the window is
    // taken down, changed and shown again, where it was. A window manager that framed it first gives
    // it back to the root; only then is it shown again, or it would be shown inside the old frame.
    void Manage(bool managed)
    {
        over_ = !managed;
        xcb_unmap_window(c_, own_);
        if (managed || Parent() == root_) {
            Show();
            return;
        }
        // As the window manager is told of a window withdrawn (ICCCM), so it lets go of it at once.
        xcb_unmap_notify_event_t withdrawn{};
        withdrawn.response_type = XCB_UNMAP_NOTIFY;
        withdrawn.event = root_;
        withdrawn.window = own_;
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&withdrawn));
        xcb_flush(c_);
        waiting_ = true;
        // A window manager that never gives it back must not leave the window hidden.
        QTimer::singleShot(500, [self = this, serial = ++serial_] {
            if (current == self && self->waiting_ && serial == self->serial_)
                self->Show();
        });
    }

    void Show()
    {
        waiting_ = false;
        const std::uint32_t redirect = over_ ? 1 : 0;
        xcb_change_window_attributes(c_, own_, XCB_CW_OVERRIDE_REDIRECT, &redirect);
        if (!over_)
            TheScreen().MarkUtilityWindow(own_);
        xcb_map_window(c_, own_);
        if (over_)
            Raise();
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_window_t own_, root_;
    xcb_atom_t active_, state_, fullScreen_;
    xcb_window_t watched_ = XCB_WINDOW_NONE;
    bool over_ = false;
    bool waiting_ = false; // for the window manager to give the window back
    unsigned serial_ = 0;  // of the last wait
};

std::unique_ptr<Watch> watch;

} // namespace

void KeepAboveFullScreen(QWidget& window)
{
    xcb_connection_t* c = QtConnection();
    if (!c || watch)
        return;
    watch = std::make_unique<Watch>(c, window);
    QCoreApplication::instance()->installNativeEventFilter(watch.get());
}

void StopKeepingAboveFullScreen()
{
    if (!watch)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(watch.get());
    watch.reset();
}

} // namespace toolkit::qt
