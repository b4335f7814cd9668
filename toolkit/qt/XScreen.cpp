/*
 * Reads the X root window's pixels, the pointer's place and the screen's size over a connection of
 * its own, opened in the constructor. The constructor also works out the root visual's pixel
 * layout once, and Read turns raw image bytes into COLORREFs by those masks, shifts and maxima.
 * Read and Sync record the sequence number of the request whose answer they waited for, so a
 * caller can tell which earlier requests the server has carried out. If the connection cannot be
 * opened, connection_ stays null and the methods that would talk to the server return before
 * sending anything.
 */
#include "toolkit/qt/XScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace toolkit::qt {

namespace {
// Counts the zero bits below a channel's mask: 0xFF00 gives 8. An empty mask gives 0; without the
// test of mask itself the loop would never end.
int LowestBit(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// One round trip for each name. The 0 lets the server create an atom it does not know yet, so
// XCB_ATOM_NONE comes back only when the request fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}
} // namespace

XScreen::XScreen()
{
    int number = 0;
    connection_ = xcb_connect(nullptr, &number);
    // xcb_connect returns an object even on failure, and that object must still be handed to
    // xcb_disconnect. Null afterwards is this class's sign of having no connection.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
    depth_ = screen->root_depth;
    msbFirst_ = setup->image_byte_order == static_cast<std::uint8_t>(XCB_IMAGE_ORDER_MSB_FIRST);
    // Depth is not the storage size: pixels of depth 24 commonly take 32 bits. Read needs the
    // stored size and the row padding to find its way through an image.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth_) {
            bitsPerPixel_ = f.data->bits_per_pixel;
            scanlinePad_ = f.data->scanline_pad;
        }
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                trueColour_ = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
                masks_[0] = v.data->red_mask;
                masks_[1] = v.data->green_mask;
                masks_[2] = v.data->blue_mask;
            }
    // Each channel is later taken out as (pixel & mask) >> shift and scaled by its maximum. A red
    // mask of 0xF800 gives shift 11 and maximum 31.
    for (int i = 0; i < 3; ++i) {
        shifts_[i] = LowestBit(masks_[i]);
        maxima_[i] = masks_[i] >> shifts_[i];
        // Read divides by the maximum, so a channel with no mask gets 1 and comes out as 0.
        if (maxima_[i] == 0)
            maxima_[i] = 1;
    }
}

XScreen::~XScreen()
{
    if (connection_)
        xcb_disconnect(connection_);
}

void XScreen::Refresh()
{
    if (!connection_)
        return;
    // When no reply comes, the last known size stays in force.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
    if (g) {
        width_ = g->width;
        height_ = g->height;
        std::free(g);
    }
}

bool XScreen::Read(int x, int y, int w, int h, COLORREF* out)
{
    // The request carries width and height in 16 bits, so a larger value would be cut to a wrong
    // size by the casts below.
    if (!connection_ || w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return false;
    // The caller keeps the rectangle on the screen: an image request off it fails with BadMatch.
    xcb_generic_error_t* error = nullptr;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, &error);
    // Recorded before the reply is looked at, since an error is also an answer and shows that the
    // server has got this far.
    repliedThrough_ = cookie.sequence;
    if (!reply) {
        std::free(error);
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(reply);
    const int bytes = bitsPerPixel_ / 8;
    // In 64 bits: a screen-sized read overflows an int.
    const std::int64_t stride =
        ((static_cast<std::int64_t>(w) * bitsPerPixel_ + scanlinePad_ - 1) / scanlinePad_) * scanlinePad_ / 8;
    // The common layout, 32-bit little-endian with red on top, can be converted by fixed shifts.
    // Others go through the general loop below.
    const bool standard =
        bytes == 4 && !msbFirst_ && masks_[0] == 0xFF0000u && masks_[1] == 0xFF00u && masks_[2] == 0xFFu;
    // Rows are padded: 5 pixels of 24 bits are 120 bits, which a pad of 32 rounds up to 128, so
    // the stride is 16 bytes and not 15. A reply shorter than h such rows would be read past its
    // end. Pixels smaller than a byte give bytes == 0 and are turned down too.
    if (static_cast<std::int64_t>(xcb_get_image_data_length(reply)) < stride * h || bytes == 0) {
        std::free(reply);
        return false;
    }
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* line = data + static_cast<std::ptrdiff_t>(row * stride);
        if (standard) {
            // Restricted: the reply's bytes could otherwise alias the output, which keeps the loop
            // from vectorising.
            const std::uint8_t* __restrict in = line;
            COLORREF* __restrict to = out;
            for (int col = 0; col < w; ++col) {
                std::uint32_t p;
                std::memcpy(&p, in + col * 4, 4);
                // COLORREF keeps red in the low byte, so red and blue change places: 0x112233
                // becomes 0x332211.
                to[col] = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
            }
            out += w;
            continue;
        }
        for (int col = 0; col < w; ++col) {
            std::uint32_t p = 0;
            const std::uint8_t* px = line + col * bytes;
            // Builds the pixel in the server's byte order: with the most significant byte first,
            // byte 0 of 4 is shifted by 24, otherwise by 0.
            for (int b = 0; b < bytes; ++b)
                p |= static_cast<std::uint32_t>(px[b]) << (8 * (msbFirst_ ? bytes - 1 - b : b));
            std::uint32_t c[3];
            // Stretches each channel to 0..255: with a maximum of 31, 31 becomes 255 and 16
            // becomes 131.
            for (int i = 0; i < 3; ++i)
                c[i] = ((p & masks_[i]) >> shifts_[i]) * 255u / maxima_[i];
            *out++ = c[0] | (c[1] << 8) | (c[2] << 16);
        }
    }
    std::free(reply);
    return true;
}

POINT XScreen::Pointer()
{
    if (eventPointer_)
        return *eventPointer_;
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
    // The focus itself is not wanted. The server handles a connection's requests in order, so any
    // request with a reply proves that those before it are done.
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection_);
    std::free(xcb_get_input_focus_reply(connection_, cookie, nullptr));
    repliedThrough_ = cookie.sequence;
}

bool XScreen::MovePointer(int x, int y)
{
    if (!connection_)
        return false;
    eventPointer_.reset(); // the event's place is no longer where the pointer is
    // The server moves the pointer and sends the motion to whoever holds it, as a move of the mouse.
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    // No reply is awaited here, so without the flush the request could stay in xcb's output
    // buffer.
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

XScreen& TheScreen()
{
    static XScreen screen;
    return screen;
}

void XScreen::AssertAbove(std::uint32_t window)
{
    if (!connection_)
        return;
    // A window manager takes state changes for a mapped window as a client message sent to the
    // root window with the two substructure masks. One message can carry two states, here in
    // data32[1] and data32[2].
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(connection_, "_NET_WM_STATE");
    message.data.data32[0] = 1; // add
    message.data.data32[1] = Atom(connection_, "_NET_WM_STATE_ABOVE");
    message.data.data32[2] = Atom(connection_, "_NET_WM_STATE_STAYS_ON_TOP");
    message.data.data32[3] = 1; // from an application
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

void XScreen::MarkUtilityWindow(std::uint32_t window)
{
    if (!connection_)
        return;
    const xcb_atom_t state = Atom(connection_, "_NET_WM_STATE");
    const xcb_atom_t atoms[] = {
        Atom(connection_, "_NET_WM_STATE_ABOVE"), Atom(connection_, "_NET_WM_STATE_STAYS_ON_TOP"),
        Atom(connection_, "_NET_WM_STATE_SKIP_TASKBAR"), Atom(connection_, "_NET_WM_STATE_SKIP_PAGER")};
    // Writes the property itself, which the window manager reads when the window is mapped.
    // Replace mode drops any states set before, and the 4 must match the number of atoms in the
    // array.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 4, atoms);
    xcb_flush(connection_);
}

} // namespace toolkit::qt
