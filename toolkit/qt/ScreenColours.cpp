// What X says it does to the screen's colours: each output's gamma ramp (RandR), and the colour
// profile a colour manager puts on the root window (_ICC_PROFILE).
#include "toolkit/ScreenColours.h"
#include "toolkit/core/Ramp.h"
#include "toolkit/qt/XConnection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace toolkit {

namespace {
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

ScreenAlteration Ask(int x, int y)
{
    ScreenAlteration alteration;
    xcb_connection_t* c = qt::QtConnection();
    if (!c)
        return alteration;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Both questions go out at once; each answer is checked before it is read.
    const xcb_atom_t icc = qt::Atom(c, "_ICC_PROFILE");
    const auto profileCookie = xcb_get_property(c, 0, root, icc, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
    const auto resourcesCookie = xcb_randr_get_screen_resources_current(c, root);
    if (icc != XCB_ATOM_NONE)
        if (const auto profile = Own(xcb_get_property_reply(c, profileCookie, nullptr)))
            alteration.Profile = profile->type != XCB_ATOM_NONE && (profile->value_len > 0 || profile->bytes_after > 0);
    const auto resources = Own(xcb_randr_get_screen_resources_current_reply(c, resourcesCookie, nullptr));
    if (!resources)
        return alteration;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        const auto info = Own(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
        if (!info || info->mode == XCB_NONE || x < info->x || y < info->y || x >= info->x + info->width ||
            y >= info->y + info->height)
            continue;
        const auto gamma = Own(xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, crtcs[i]), nullptr));
        if (!gamma)
            break;
        const int size = gamma->size;
        // The three channels must hold as many entries as the answer says.
        if (xcb_randr_get_crtc_gamma_red_length(gamma.get()) < size ||
            xcb_randr_get_crtc_gamma_green_length(gamma.get()) < size ||
            xcb_randr_get_crtc_gamma_blue_length(gamma.get()) < size)
            break;
        const auto table = ramp::TableOf(xcb_randr_get_crtc_gamma_red(gamma.get()),
                                         xcb_randr_get_crtc_gamma_green(gamma.get()),
                                         xcb_randr_get_crtc_gamma_blue(gamma.get()), size);
        if (table && !ramp::Identity(*table)) {
            alteration.Ramp = true;
            alteration.Shown = table;
        }
        break;
    }
    return alteration;
}
} // namespace

ScreenAlteration AlterationAt(int x, int y)
{
    // A few round trips to the server: asked again every five seconds at most (the idle refresh comes
    // here five times a second), or for another point.
    static std::chrono::steady_clock::time_point asked{};
    static POINT where{-1, -1};
    static ScreenAlteration last;
    const auto now = std::chrono::steady_clock::now();
    if (where.x != x || where.y != y || now - asked >= std::chrono::seconds(5)) {
        last = Ask(x, y);
        asked = now;
        where = POINT{x, y};
    }
    return last;
}

} // namespace toolkit
