#include "toolkit/qt/Screen.h"

#include "toolkit/qt/XConnection.h"
#include "toolkit/qt/screen/XSource.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace toolkit::qt {

XScreen::XScreen()
{
    int number = 0;
    connection_ = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    const xcb_screen_t* screen = ScreenOf(connection_, number);
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
    x_ = std::make_unique<XSource>(connection_, number, repliedThrough_);
    pixels_ = x_.get();
}

XScreen::~XScreen()
{
    other_.reset();
    x_.reset();
    if (connection_)
        xcb_disconnect(connection_);
}

bool XScreen::TrueColour() const { return x_ && x_->TrueColour(); }
int XScreen::Depth() const { return x_ ? x_->Depth() : 0; }

void XScreen::UsePixels(std::unique_ptr<PixelSource> source)
{
    other_ = std::move(source);
    pixels_ = other_ ? other_.get() : x_.get();
}

bool XScreen::Read(int x, int y, int w, int h, COLORREF* out)
{
    const bool read = pixels_ && pixels_->Read(x, y, w, h, out);
    FollowAsking();
    return read;
}

// A window above all others would stand over the desktop's own dialog (the portal's "Screen Share"),
// across what the user must answer: it steps down meanwhile.
void XScreen::FollowAsking()
{
    const bool asking = pixels_ && pixels_->AsksUser();
    if (asking == asking_)
        return;
    asking_ = asking;
    for (const std::uint32_t window : above_)
        SetAbove(window, !asking);
}

// A context taken while a pointer event is handled is a press's: the pick's, held until its release
// (or, for a click that redraws the view, given back within the same event).
void XScreen::ContextTaken(HDC dc)
{
    if (pickContext_ || !backend::EventPointer::Current() || !pixels_)
        return;
    pickContext_ = dc;
    BeginPick();
}

void XScreen::BeginPick()
{
    if (!pixels_)
        return;
    HideCursor(true);
    pixels_->BeginPick();
}

void XScreen::EndPick()
{
    if (pixels_)
        pixels_->EndPick();
    HideCursor(false);
}

void XScreen::ContextGiven(HDC dc)
{
    if (!dc || dc != pickContext_)
        return;
    pickContext_ = nullptr;
    EndPick();
}

// Where the pixels come from pictures with the pointer drawn in, a pick hides the pointer, wherever it
// is. XWayland hands a hidden pointer to the compositor as none at once, where a cursor of its own, even
// an empty one, would wait for the compositor's next frame.
void XScreen::HideCursor(bool hide)
{
    if (!connection_ || pixels_ == x_.get() || hide == cursorHidden_)
        return;
    if (!xfixesAsked_) {
        xfixesAsked_ = true;
        xcb_xfixes_query_version_reply_t* v = xcb_xfixes_query_version_reply(
            connection_, xcb_xfixes_query_version(connection_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr);
        xfixes_ = v && v->major_version >= 4;
        std::free(v);
    }
    if (!xfixes_)
        return;
    cursorHidden_ = hide;
    if (hide)
        xcb_xfixes_hide_cursor(connection_, root_);
    else
        xcb_xfixes_show_cursor(connection_, root_);
    xcb_flush(connection_);
}

void XScreen::Refresh()
{
    if (!connection_)
        return;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
    if (g) {
        width_ = g->width;
        height_ = g->height;
        std::free(g);
    }
}

POINT XScreen::Pointer()
{
    if (const std::optional<POINT> event = backend::EventPointer::Current())
        return *event;
    POINT p{0, 0};
    if (!connection_)
        return p;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    if (r) {
        p = POINT{r->root_x, r->root_y};
        std::free(r);
    }
    return p;
}

void XScreen::Sync()
{
    if (!connection_)
        return;
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection_);
    std::free(xcb_get_input_focus_reply(connection_, cookie, nullptr));
    repliedThrough_ = cookie.sequence;
}

bool XScreen::MovePointer(int x, int y)
{
    if (!connection_)
        return false;
    backend::EventPointer::Forget(); // the event's place is no longer where the pointer is
    // The server moves the pointer and sends the motion to whoever holds it, as a move of the mouse.
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    xcb_flush(connection_);
    return true;
}

std::vector<XScreen::Rect> XScreen::Monitors()
{
    // With Qt's scaling off, its screen geometry is in device pixels, as the root window is.
    std::vector<Rect> rects;
    for (const QScreen* s : QGuiApplication::screens()) { // the primary comes first
        const QRect g = s->geometry();
        rects.push_back(Rect{g.x(), g.y(), g.width(), g.height()});
    }
    if (rects.empty())
        rects.push_back(Rect{0, 0, width_, height_});
    return rects;
}

// Asked on every read, so asked of Qt's screens as they are, with nothing allocated.
bool XScreen::OnMonitor(int x, int y)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    for (const QScreen* s : screens)
        if (s->geometry().contains(x, y))
            return true;
    return false;
}

std::string XScreen::Why() { return pixels_ ? pixels_->Why() : "there is no connection to the X server"; }

XScreen& TheScreen()
{
    static XScreen screen;
    return screen;
}

void XScreen::AssertAbove(std::uint32_t window)
{
    above_.insert(window);
    if (!asking_)
        SetAbove(window, true);
}

void XScreen::SetAbove(std::uint32_t window, bool above)
{
    if (!connection_)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    const std::vector<std::uint32_t>& atoms = StateAtoms();
    message.type = atoms[0];
    message.data.data32[0] = above ? 1 : 0; // add, remove
    message.data.data32[1] = atoms[1];
    message.data.data32[2] = atoms[2];
    message.data.data32[3] = 1; // from an application
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

const std::vector<std::uint32_t>& XScreen::StateAtoms()
{
    // The connection is this object's own, so its atoms hold for as long as it does.
    if (stateAtoms_.empty())
        stateAtoms_ = Atoms(connection_, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP",
                                          "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    return stateAtoms_;
}

void XScreen::MarkUtilityWindow(std::uint32_t window)
{
    above_.insert(window);
    if (!connection_)
        return;
    const std::vector<std::uint32_t>& atoms = StateAtoms();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms[0], XCB_ATOM_ATOM, 32, 4, &atoms[1]);
    xcb_flush(connection_);
}

} // namespace toolkit::qt
