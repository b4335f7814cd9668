// The floor of a pick move on a wlroots compositor: plain_pick's work with the screen read through
// wlr-screencopy. A plain client, no Qt, with an X window of the program's size under XWayland that,
// on each pointer move while its button is held, reads the 21 x 21 square round the pointer through
// screencopy into one shared-memory buffer kept for all of them, enlarges it into a 58 x 58 view, puts
// that into the window and moves the window to the pointer + 20. sway manages the window as it does
// the program's (a floating utility window), so it moves it on a command through its IPC socket,
// one command out at a time, as the program's moves go. wayland_bench drives it as it drives the
// program. It ends when either server goes away.
//
// sway goes on giving the pointer relative to where the window stood at the press; the place read is
// put right as the program puts it right.
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr int Width = 140, Height = 80, Side = 21, View = 58, ViewLeft = 76, ViewTop = 6;
constexpr std::uint32_t Grey = 0xC0C0C0u;

struct Copy {
    zwlr_screencopy_manager_v1* manager = nullptr;
    wl_output* output = nullptr;
    wl_shm* shm = nullptr;
    std::uint32_t width = 0, height = 0, stride = 0, format = 0;
    bool offered = false, done = false, failed = false;
    wl_buffer* buffer = nullptr;
    std::uint8_t* data = nullptr;
};

void Global(void* d, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& c = *static_cast<Copy*>(d);
    const std::string_view i(interface);
    if (i == zwlr_screencopy_manager_v1_interface.name)
        c.manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(r, name, &zwlr_screencopy_manager_v1_interface, 1));
    else if (i == wl_output_interface.name && !c.output)
        c.output = static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 1));
    else if (i == wl_shm_interface.name)
        c.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{Global, GlobalRemove};

void Buffer(void* d, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint32_t s)
{
    auto& c = *static_cast<Copy*>(d);
    c.format = format;
    c.width = w;
    c.height = h;
    c.stride = s;
    c.offered = true;
}
void Flags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}
void Ready(void* d, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    static_cast<Copy*>(d)->done = true;
}
void Failed(void* d, zwlr_screencopy_frame_v1*) { static_cast<Copy*>(d)->failed = true; }
const zwlr_screencopy_frame_v1_listener frameListener{Buffer, Flags, Ready, Failed, nullptr, nullptr, nullptr};

// The square round (x, y) enlarged by nearest pixel, as the view shows it; black where it is not read.
void ReadView(wl_display* display, Copy& c, int x, int y, std::vector<std::uint32_t>& view)
{
    std::uint32_t square[Side * Side] = {};
    c.offered = c.done = c.failed = false;
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
        c.manager, 0, c.output, x - Side / 2, y - Side / 2, Side, Side);
    zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, &c);
    while (!c.offered && !c.failed && wl_display_dispatch(display) >= 0) {
    }
    if (c.offered && !c.buffer) {
        const std::size_t size = static_cast<std::size_t>(c.stride) * c.height;
        const int fd = memfd_create("plain-screencopy", MFD_CLOEXEC);
        if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0) {
            c.data = static_cast<std::uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<std::int32_t>(size));
            c.buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(c.width),
                                                 static_cast<std::int32_t>(c.height), static_cast<std::int32_t>(c.stride),
                                                 c.format);
            wl_shm_pool_destroy(pool);
        }
    }
    if (c.offered && c.buffer) {
        zwlr_screencopy_frame_v1_copy(frame, c.buffer);
        while (!c.done && !c.failed && wl_display_dispatch(display) >= 0) {
        }
    }
    // The one size of buffer is the square's (a square clipped at the screen's edge is not read).
    if (c.done && c.width == Side && c.height == Side)
        for (int row = 0; row < Side; ++row)
            std::memcpy(square + row * Side, c.data + static_cast<std::size_t>(row) * c.stride, Side * 4);
    zwlr_screencopy_frame_v1_destroy(frame);
    for (int vy = 0; vy < View; ++vy)
        for (int vx = 0; vx < View; ++vx)
            view[static_cast<std::size_t>(vy) * View + vx] = square[(vy * Side / View) * Side + vx * Side / View];
}

// sway's IPC: a command sent when none is out, else the newest place kept until its answer comes.
struct Sway {
    int fd = -1;
    bool out = false;
    bool pending = false;
    int x = 0, y = 0;
    xcb_window_t window = 0;

    bool Open()
    {
        const char* path = std::getenv("SWAYSOCK");
        sockaddr_un a{};
        if (!path || std::strlen(path) >= sizeof a.sun_path)
            return false;
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path);
        return fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    void Move(int px, int py)
    {
        x = px;
        y = py;
        pending = true;
        Send();
    }
    void Send()
    {
        if (out || !pending)
            return;
        char command[128];
        const int n = std::snprintf(command, sizeof command, "[id=%u] move absolute position %d %d", window, x, y);
        char message[160] = {'i', '3', '-', 'i', 'p', 'c'};
        const std::uint32_t header[2] = {static_cast<std::uint32_t>(n), 0};
        std::memcpy(message + 6, header, 8);
        std::memcpy(message + 14, command, static_cast<std::size_t>(n));
        if (::send(fd, message, 14 + static_cast<std::size_t>(n), MSG_NOSIGNAL) == 14 + n) {
            out = true;
            pending = false;
        }
    }
    // Answers are passed over: each lets the next command go.
    void Receive()
    {
        char chunk[4096];
        ssize_t n;
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            out = false; // one command out at a time: whatever came ends it (answers are short)
        Send();
    }
};

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (!display || xcb_connection_has_error(x)) {
        std::fprintf(stderr, "plain_screencopy: no Wayland or X display\n");
        return 2;
    }
    Copy copy;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &copy);
    wl_display_roundtrip(display);
    if (!copy.manager || !copy.output || !copy.shm) {
        std::fprintf(stderr, "plain_screencopy: no wlr-screencopy here\n");
        return 2;
    }
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    const std::uint32_t values[] = {Grey, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION};
    const int homeX = (s->width_in_pixels - Width) / 2, homeY = (s->height_in_pixels - Height) / 2;
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, s->root, static_cast<std::int16_t>(homeX),
                      static_cast<std::int16_t>(homeY), Width, Height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // A utility window, which sway floats as it does the program's.
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    const xcb_atom_t utility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &utility);
    Sway sway;
    sway.window = window;
    if (!sway.Open()) {
        std::fprintf(stderr, "plain_screencopy: sway's IPC cannot be reached (SWAYSOCK)\n");
        return 2;
    }
    const xcb_gcontext_t gc = xcb_generate_id(x);
    xcb_create_gc(x, gc, window, 0, nullptr);
    xcb_map_window(x, window);
    xcb_flush(x);
    std::vector<std::uint32_t> view(static_cast<std::size_t>(View) * View);
    int originX = homeX, originY = homeY; // the window's place at the press
    pollfd wait[2] = {{xcb_get_file_descriptor(x), POLLIN, 0}, {sway.fd, POLLIN, 0}};
    for (;;) {
        xcb_generic_event_t* e = xcb_poll_for_event(x);
        if (!e) {
            if (xcb_connection_has_error(x) || ::poll(wait, 2, -1) < 0)
                break;
            if (wait[1].revents & POLLIN)
                sway.Receive();
            continue;
        }
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS) {
            const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(e);
            originX = b->root_x - b->event_x;
            originY = b->root_y - b->event_y;
            std::free(xcb_grab_pointer_reply(
                x,
                xcb_grab_pointer(x, 0, window, XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                nullptr));
        } else if (type == XCB_MOTION_NOTIFY) {
            const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
            const int px = originX + m->event_x, py = originY + m->event_y;
            ReadView(display, copy, px, py, view);
            xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, View, View, ViewLeft, ViewTop, 0, s->root_depth,
                          static_cast<std::uint32_t>(view.size() * 4), reinterpret_cast<const std::uint8_t*>(view.data()));
            xcb_flush(x);
            sway.Move(px + 20, py + 20);
        } else if (type == XCB_BUTTON_RELEASE) {
            sway.Move(homeX, homeY);
        }
        std::free(e);
    }
    xcb_disconnect(x);
    wl_display_disconnect(display);
    return 0;
}
