/* What a wlroots compositor shows, as the tests' ground truth: one frame of a region of the first
 * output through wlr-screencopy, without the cursor where the compositor can leave it out.
 * Usage: grab X Y W H (logical pixels of the output). Prints the frame's size in device pixels on
 * the first line ("W H"), then one line a row of RRGGBB values. */
#define _GNU_SOURCE
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static struct zwlr_screencopy_manager_v1* manager;
static struct wl_output* output;
static struct wl_shm* shm;
/* Filled by the Buffer and Flags callbacks; the sizes are in device pixels, so they can exceed the
   W and H asked for. */
static uint32_t format, width, height, stride, flags;
/* Raised by the callbacks to end main's waits: offered the first, done the second, failed either. */
static int offered, done, failed;

/* Called once for each global; the test on output keeps the first one announced and leaves later
   ones unbound. */
static void Global(void* data, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (!strcmp(interface, zwlr_screencopy_manager_v1_interface.name))
        manager = wl_registry_bind(r, name, &zwlr_screencopy_manager_v1_interface, 1);
    else if (!strcmp(interface, wl_output_interface.name) && !output)
        output = wl_registry_bind(r, name, &wl_output_interface, 1);
    else if (!strcmp(interface, wl_shm_interface.name))
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
}
static void GlobalRemove(void* data, struct wl_registry* r, uint32_t name)
{
    (void)data;
    (void)r;
    (void)name;
}
static const struct wl_registry_listener registryListener = {Global, GlobalRemove};

/* The compositor dictates the format, size and stride, and the buffer given to the copy must match
   them. */
static void Buffer(void* d, struct zwlr_screencopy_frame_v1* f, uint32_t fmt, uint32_t w, uint32_t h, uint32_t s)
{
    (void)d;
    (void)f;
    format = fmt;
    width = w;
    height = h;
    stride = s;
    offered = 1;
}
static void Flags(void* d, struct zwlr_screencopy_frame_v1* f, uint32_t fl)
{
    (void)d;
    (void)f;
    /* Sent before Ready, so main can rely on it once the copy is done. */
    flags = fl;
}
static void Ready(void* d, struct zwlr_screencopy_frame_v1* f, uint32_t a, uint32_t b, uint32_t c)
{
    (void)d;
    (void)f;
    (void)a;
    (void)b;
    (void)c;
    done = 1;
}
static void Failed(void* d, struct zwlr_screencopy_frame_v1* f)
{
    (void)d;
    (void)f;
    failed = 1;
}
/* The last three entries belong to events of later protocol versions, which are not sent to a
   manager bound at version 1. */
static const struct zwlr_screencopy_frame_v1_listener frameListener = {Buffer, Flags, Ready, Failed, NULL, NULL, NULL};

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: grab X Y W H\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        return 1;
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!manager || !output || !shm) {
        fprintf(stderr, "grab: no screencopy here\n");
        return 1;
    }
    /* Asking for a region starts the exchange: Buffer describes what is needed, main allocates it,
       the copy fills it and Ready reports it. */
    struct zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
        manager, 0, output, atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, NULL);
    while (!offered && !failed)
        if (wl_display_dispatch(display) < 0)
            return 1;
    /* All four have 32 bits a pixel and differ only in where red and blue lie and whether the top
       byte is alpha, so one loop can print them. */
    if (failed || (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888 &&
                   format != WL_SHM_FORMAT_XBGR8888 && format != WL_SHM_FORMAT_ABGR8888)) {
        fprintf(stderr, "grab: no frame in a format known here\n");
        return 1;
    }
    const size_t size = (size_t)stride * height;
    const int fd = memfd_create("grab", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0)
        return 1;
    /* Shared with the compositor, whose copy is read straight from this mapping. */
    uint8_t* data = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    struct wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, (int32_t)width, (int32_t)height, (int32_t)stride, format);
    zwlr_screencopy_frame_v1_copy(frame, buffer);
    while (!done && !failed)
        if (wl_display_dispatch(display) < 0)
            return 1;
    if (failed) {
        fprintf(stderr, "grab: the copy failed\n");
        return 1;
    }
    const int bgr = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
    printf("%u %u\n", width, height);
    for (uint32_t row = 0; row < height; ++row) {
        /* Rows may be stored bottom first; with a height of 100, printed row 0 is then read from
           row 99. */
        const uint32_t from = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) ? height - 1 - row : row;
        for (uint32_t col = 0; col < width; ++col) {
            uint32_t p;
            memcpy(&p, data + (size_t)from * stride + col * 4, 4);
            /* Swaps the outer bytes to put red on top: 0x332211 becomes 0x112233. */
            if (bgr)
                p = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
            /* The mask drops the top byte, alpha or unused, so that six digits are left. */
            printf(col ? " %06X" : "%06X", p & 0xFFFFFF);
        }
        printf("\n");
    }
    return 0;
}
