/* A native Wayland window of known colours, for the tests: an xdg-shell toplevel of a fixed size
 * whose pixels come from shared memory, drawn by commands on standard input, one a line:
 *   fill RRGGBB              the whole window
 *   rect X Y W H RRGGBB      a rectangle of it
 *   show                     puts what was drawn on the screen; "shown" once the compositor has it
 * Usage: colours WIDTH HEIGHT [SCALE]: WIDTH x HEIGHT logical pixels, SCALE device pixels to each in
 * the buffer, whose pixels the commands address. Prints "ready" once the window is mapped. Ends at
 * the end of its input. */
#define _GNU_SOURCE
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

// Null until Global binds them during the first roundtrip; main goes no further unless all three
// are set.
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm;
// Flags between main and the callbacks: SurfaceConfigure raises configured to end main's wait,
// while a show raises shownPending and Done lowers it again.
static int configured, shownPending;

// Called once for each global the compositor announces. The compositor is bound at version 4
// because surfaces inherit that version, and setting a buffer scale needs at least 3.
static void Global(void* data, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (!strcmp(interface, wl_compositor_interface.name))
        compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
    else if (!strcmp(interface, wl_shm_interface.name))
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (!strcmp(interface, xdg_wm_base_interface.name))
        wm = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
}
// Has nothing to do, yet must exist: libwayland aborts on an event whose listener entry is null.
static void GlobalRemove(void* data, struct wl_registry* r, uint32_t name)
{
    (void)data;
    (void)r;
    (void)name;
}
static const struct wl_registry_listener registryListener = {Global, GlobalRemove};

static void Ping(void* data, struct xdg_wm_base* b, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wmListener = {Ping};

static void SurfaceConfigure(void* data, struct xdg_surface* s, uint32_t serial)
{
    (void)data;
    // The acknowledgement has to come before the commit that attaches the first buffer, so it is
    // sent before main is released.
    xdg_surface_ack_configure(s, serial);
    configured = 1;
}
static const struct xdg_surface_listener surfaceListener = {SurfaceConfigure};

static void ToplevelConfigure(void* d, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* s)
{
    (void)d;
    (void)t;
    (void)w;
    (void)h;
    (void)s;
}
static void ToplevelClose(void* d, struct xdg_toplevel* t)
{
    (void)d;
    (void)t;
    exit(0);
}
static const struct xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose};

// Answers a show. The callback fires once, so it is destroyed here; if two shows are committed
// before the first callback arrives, the first prints "shown" and the second finds the flag
// already lowered.
static void Done(void* data, struct wl_callback* cb, uint32_t time)
{
    (void)data;
    (void)time;
    wl_callback_destroy(cb);
    if (shownPending) {
        shownPending = 0;
        printf("shown\n");
        fflush(stdout);
    }
}
static const struct wl_callback_listener frameListener = {Done};

// fill and rect only write to the shared pixels; show is what commits them. A line that matches
// none of the three is passed over without an answer.
static void Command(const char* line, uint32_t* pixels, int width, int height, struct wl_surface* surface,
                    struct wl_buffer* buffer)
{
    unsigned colour;
    int x, y, w, h;
    if (sscanf(line, "fill %x", &colour) == 1) {
        for (int i = 0; i < width * height; ++i)
            pixels[i] = colour;
    } else if (sscanf(line, "rect %d %d %d %d %x", &x, &y, &w, &h, &colour) == 5) {
        // Clipped pixel by pixel: rect -2 0 5 1 FF0000 runs over columns -2 to 2 and paints 0 to
        // 2.
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col)
                if (row >= 0 && col >= 0 && row < height && col < width)
                    pixels[row * width + col] = colour;
    } else if (!strncmp(line, "show", 4)) {
        wl_surface_attach(surface, buffer, 0, 0);
        wl_surface_damage(surface, 0, 0, width, height);
        // The callback request is part of the surface's pending state, so it must come before the
        // commit it is to report on.
        wl_callback_add_listener(wl_surface_frame(surface), &frameListener, NULL);
        shownPending = 1;
        wl_surface_commit(surface);
    }
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: colours WIDTH HEIGHT [SCALE]\n");
        return 2;
    }
    const int scale = argc == 4 ? atoi(argv[3]) : 1;
    const int logicalW = atoi(argv[1]), logicalH = atoi(argv[2]);
    // Arguments 100 50 2 give a window of 100 x 50 logical pixels and a buffer of 200 x 100.
    const int width = logicalW * scale, height = logicalH * scale;
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "colours: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm) {
        fprintf(stderr, "colours: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm, &wmListener, NULL);
    const int stride = width * 4, size = stride * height;
    const int fd = memfd_create("colours", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return 1;
    uint32_t* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm, surface);
    xdg_surface_add_listener(xs, &surfaceListener, NULL);
    struct xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &toplevelListener, NULL);
    xdg_toplevel_set_app_id(top, "swatchly-colours");
    xdg_toplevel_set_title(top, "colours");
    xdg_toplevel_set_min_size(top, logicalW, logicalH);
    xdg_toplevel_set_max_size(top, logicalW, logicalH);
    wl_surface_set_buffer_scale(surface, scale);
    // A commit without a buffer asks for the first configure; xdg-shell forbids attaching one
    // before that configure is acknowledged.
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0)
            return 1;
    for (int i = 0; i < width * height; ++i)
        pixels[i] = 0x808080;
    // The first buffer is what maps the window; the roundtrip then makes sure the compositor has
    // handled it before "ready".
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);

    // Lines are taken from what read() gave, so none waits in a buffer that poll() cannot see.
    char pending[4096];
    size_t have = 0;
    struct pollfd fds[2] = {{0, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    for (;;) {
        // Requests queued by Command must leave before poll sleeps, or a show would wait unsent.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0)
            return 1;
        if ((fds[1].revents & POLLIN) && wl_display_dispatch(display) < 0)
            return 1;
        // A hang-up also goes on to read, which gives 0 at the end of input and ends the program.
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        // One byte is kept free for the terminator that strchr and strlen rely on.
        const ssize_t n = read(0, pending + have, sizeof pending - 1 - have);
        if (n <= 0)
            return 0;
        have += (size_t)n;
        pending[have] = 0;
        char* line = pending;
        char* end;
        while ((end = strchr(line, '\n'))) {
            *end = 0;
            Command(line, pixels, width, height, surface, buffer);
            line = end + 1;
        }
        // What follows the last newline is an unfinished line: from "show\nfil" the show is run
        // and "fil" moves to the front, with have at 3.
        have = strlen(line);
        memmove(pending, line, have);
    }
}
