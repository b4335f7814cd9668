// The floor of a pick move on this machine: a plain xcb client, no Qt, with a window of the program's
// size that does on each pointer move while its button is held what every pick move must do, and no
// more: read the 21 x 21 square round the pointer on a connection of its own, enlarge it into a 58 x 58
// view, put that into the window and move the window to the pointer + 20, the two in one write. What it
// costs is the round trips and wake-ups of X. pick_bench drives it through XTest exactly as it drives
// the program, and prints the program's figures against it.
//
// It ends when the server goes away or on a termination signal.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int Width = 140, Height = 80, Side = 21, View = 58, ViewLeft = 76, ViewTop = 6;
constexpr std::uint32_t Grey = 0xC0C0C0u;

struct Client {
    xcb_connection_t* c;
    xcb_window_t root, window;
    xcb_gcontext_t gc;
};

// The square round (x, y) enlarged by nearest pixel, as the view shows it; black off the screen.
void ReadView(xcb_connection_t* screen, xcb_window_t root, int x, int y, std::vector<std::uint32_t>& view)
{
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        screen,
        xcb_get_image(screen, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x - Side / 2),
                      static_cast<std::int16_t>(y - Side / 2), Side, Side, ~0u),
        nullptr);
    std::uint32_t square[Side * Side] = {};
    if (r && xcb_get_image_data_length(r) >= static_cast<int>(sizeof square))
        std::memcpy(square, xcb_get_image_data(r), sizeof square);
    std::free(r);
    for (int vy = 0; vy < View; ++vy)
        for (int vx = 0; vx < View; ++vx)
            view[static_cast<std::size_t>(vy) * View + vx] = square[(vy * Side / View) * Side + vx * Side / View];
}
} // namespace

int main()
{
    Client w{};
    w.c = xcb_connect(nullptr, nullptr);
    xcb_connection_t* screen = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(w.c) || xcb_connection_has_error(screen))
        return 2;
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(w.c)).data;
    w.root = s->root;
    w.window = xcb_generate_id(w.c);
    // Placed where the program starts, on top of everything, with no window manager to ask.
    const std::uint32_t values[] = {Grey, 1,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION};
    const int homeX = (s->width_in_pixels - Width) / 2, homeY = (s->height_in_pixels - Height) / 2;
    xcb_create_window(w.c, XCB_COPY_FROM_PARENT, w.window, w.root, static_cast<std::int16_t>(homeX),
                      static_cast<std::int16_t>(homeY), Width, Height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    w.gc = xcb_generate_id(w.c);
    xcb_create_gc(w.c, w.gc, w.window, 0, nullptr);
    xcb_map_window(w.c, w.window);
    xcb_flush(w.c);

    std::vector<std::uint32_t> view(static_cast<std::size_t>(View) * View);
    while (xcb_generic_event_t* e = xcb_wait_for_event(w.c)) {
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_MOTION_NOTIFY) {
            const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
            ReadView(screen, w.root, m->root_x, m->root_y, view);
            xcb_put_image(w.c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.window, w.gc, View, View, ViewLeft, ViewTop, 0,
                          s->root_depth, static_cast<std::uint32_t>(view.size() * 4),
                          reinterpret_cast<const std::uint8_t*>(view.data()));
            const std::uint32_t place[] = {static_cast<std::uint32_t>(m->root_x + 20),
                                           static_cast<std::uint32_t>(m->root_y + 20)};
            xcb_configure_window(w.c, w.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            xcb_flush(w.c);
        } else if (type == XCB_BUTTON_RELEASE) {
            const std::uint32_t place[] = {static_cast<std::uint32_t>(homeX), static_cast<std::uint32_t>(homeY)};
            xcb_configure_window(w.c, w.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            xcb_flush(w.c);
        }
        std::free(e);
    }
    xcb_disconnect(screen);
    xcb_disconnect(w.c);
    return 0;
}
