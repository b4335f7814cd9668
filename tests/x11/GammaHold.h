// A gamma ramp on every output of the test server, as a night light or a calibration sets one. Xvfb
// forgets a ramp once the client that set it has gone, so this one keeps its connection for as long
// as it lives.
#pragma once

#include "XSession.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace xtest {

class GammaHold {
public:
    // Each channel 65535 * (i / (size - 1)) times its scale.
    GammaHold(double red, double green, double blue)
    {
        c_ = xcb_connect(Server().Display().c_str(), nullptr);
        if (xcb_connection_has_error(c_))
            throw std::runtime_error("no connection for the gamma ramp");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        auto* resources =
            xcb_randr_get_screen_resources_current_reply(c_, xcb_randr_get_screen_resources_current(c_, root), nullptr);
        if (!resources)
            throw std::runtime_error("the server has no RandR");
        const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
        for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(resources); ++i) {
            auto* size = xcb_randr_get_crtc_gamma_size_reply(c_, xcb_randr_get_crtc_gamma_size(c_, crtcs[i]), nullptr);
            if (!size)
                continue;
            const int n = size->size;
            std::free(size);
            std::vector<std::uint16_t> r(n), g(n), b(n);
            for (int k = 0; k < n; ++k) {
                const double v = 65535.0 * k / (n - 1);
                r[k] = static_cast<std::uint16_t>(std::lround(v * red));
                g[k] = static_cast<std::uint16_t>(std::lround(v * green));
                b[k] = static_cast<std::uint16_t>(std::lround(v * blue));
            }
            if (xcb_generic_error_t* e =
                    xcb_request_check(c_, xcb_randr_set_crtc_gamma_checked(c_, crtcs[i], n, r.data(), g.data(), b.data()))) {
                std::free(e);
                std::free(resources);
                throw std::runtime_error("the server refused the gamma ramp");
            }
        }
        std::free(resources);
    }
    ~GammaHold() { xcb_disconnect(c_); }
    GammaHold(const GammaHold&) = delete;
    GammaHold& operator=(const GammaHold&) = delete;

private:
    xcb_connection_t* c_ = nullptr;
};

} // namespace xtest
