/* A click sent to an X window as an event of its own, at a point of the window, where no input can
 * be had (weston headless has no seat, and XTest there ends its XWayland).
 * Usage: xclick WINDOW X Y (the window's id, decimal or 0x hexadecimal). */
#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: xclick WINDOW X Y\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t window = (xcb_window_t)strtoul(argv[1], NULL, 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), NULL);
    if (!t)
        return 1;
    for (int i = 0; i < 2; ++i) {
        xcb_button_press_event_t e;
        memset(&e, 0, sizeof e);
        e.response_type = i == 0 ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
        e.detail = 1;
        e.root = screen->root;
        e.event = window;
        e.event_x = (int16_t)atoi(argv[2]);
        e.event_y = (int16_t)atoi(argv[3]);
        e.root_x = (int16_t)(t->dst_x + e.event_x);
        e.root_y = (int16_t)(t->dst_y + e.event_y);
        e.state = i == 0 ? 0 : XCB_BUTTON_MASK_1;
        e.same_screen = 1;
        xcb_send_event(c, 0, window, i == 0 ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                       (const char*)&e);
    }
    free(t);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    xcb_disconnect(c);
    return 0;
}
