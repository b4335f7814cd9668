/* KWin's own pointer, driven through its fake-input protocol (org_kde_kwin_fake_input), which KWin
 * offers to the programs whose desktop entry asks for it (X-KDE-Wayland-Interfaces). Commands on
 * standard input, one a line, each answered "ok" once KWin has it: "move X Y" (logical pixels),
 * "down", "up" (the left button). */
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <stdio.h>
#include <string.h>

static struct org_kde_kwin_fake_input* input;

static void Global(void* data, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (!strcmp(interface, org_kde_kwin_fake_input_interface.name) && version >= 3)
        input = wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, 3);
}
static void GlobalRemove(void* data, struct wl_registry* r, uint32_t name)
{
    (void)data;
    (void)r;
    (void)name;
}
static const struct wl_registry_listener registryListener = {Global, GlobalRemove};

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kwin_input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!input) {
        fprintf(stderr, "kwin_input: KWin offers no fake input to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "Swatchly's tests", "to drive the pointer");
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        int x, y;
        if (sscanf(line, "move %d %d", &x, &y) == 2)
            org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(x), wl_fixed_from_int(y));
        else if (!strncmp(line, "down", 4) || !strncmp(line, "up", 2))
            org_kde_kwin_fake_input_button(input, 272 /* BTN_LEFT */,
                                           line[0] == 'd' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                          : WL_POINTER_BUTTON_STATE_RELEASED);
        else {
            printf("error unknown command\n");
            fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
        printf("ok\n");
        fflush(stdout);
    }
    return 0;
}
