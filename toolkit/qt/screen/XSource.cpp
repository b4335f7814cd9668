/*
 * Reads rectangles of the root window with GetImage and turns the pixels into COLORREFs. The
 * constructor takes the pixel layout from the connection's setup data once, and Read decodes
 * replies by it. A request that fails leaves its X error code, or 0, in lastError_, which Why puts
 * into words. Read waits for the server's answer and hands on the request's sequence number
 * through a reference, so the variable behind it must outlive this object.
 */
#include "toolkit/qt/screen/XSource.h"

#include "toolkit/qt/XConnection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace toolkit::qt {

namespace {
// The shift that brings a channel down to bit 0: 11 for 0xF800. An empty mask gives 0 instead of
// looping.
int LowestBit(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
} // namespace

XSource::XSource(xcb_connection_t* connection, int screenNumber, unsigned& repliedThrough)
    : connection_(connection), repliedThrough_(repliedThrough)
{
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_screen_t* screen = ScreenOf(connection_, screenNumber);
    root_ = screen->root;
    depth_ = screen->root_depth;
    msbFirst_ = setup->image_byte_order == static_cast<std::uint8_t>(XCB_IMAGE_ORDER_MSB_FIRST);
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
    // A channel is later scaled to 0..255 by its largest value. For a 5-bit red mask 0xF800 the
    // shift is 11 and the maximum 31, so 31 becomes 31 * 255 / 31 = 255. An empty mask gets a
    // maximum of 1, since Read divides by it.
    for (int i = 0; i < 3; ++i) {
        shifts_[i] = LowestBit(masks_[i]);
        maxima_[i] = masks_[i] >> shifts_[i];
        if (maxima_[i] == 0)
            maxima_[i] = 1;
    }
}

std::string XSource::Why() const
{
    switch (lastError_) {
    case 0:
        return "the X server sent no image";
    case XCB_MATCH:
        return "the X server refuses to give out its screen's pixels (BadMatch), as XWayland does";
    default:
        return "the X server's image request failed (error " + std::to_string(lastError_) + ")";
    }
}

bool XSource::Read(int x, int y, int w, int h, COLORREF* out)
{
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return false;
    // The caller keeps the rectangle on the screen: an image request off it fails with BadMatch.
    xcb_generic_error_t* error = nullptr;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, &error);
    // Set before the reply is looked at: an X error answers the request as much as an image does.
    repliedThrough_ = cookie.sequence;
    if (!reply) {
        lastError_ = error ? error->error_code : 0;
        std::free(error);
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(reply);
    // Rows are padded to whole scanline units: 3 pixels of 24 bits are 72 bits, which a 32-bit pad
    // rounds up to 96, or 12 bytes a row.
    const int bytes = bitsPerPixel_ / 8;
    // In 64 bits: a screen-sized read overflows an int.
    const std::int64_t stride =
        ((static_cast<std::int64_t>(w) * bitsPerPixel_ + scanlinePad_ - 1) / scanlinePad_) * scanlinePad_ / 8;
    const bool standard =
        bytes == 4 && !msbFirst_ && masks_[0] == 0xFF0000u && masks_[1] == 0xFF00u && masks_[2] == 0xFFu;
    // Checked before any pixel is touched, as the loops below trust the stride. Formats under 8
    // bits a pixel give 0 bytes and are refused here too.
    if (static_cast<std::int64_t>(xcb_get_image_data_length(reply)) < stride * h || bytes == 0) {
        lastError_ = 0;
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
                // Swaps red and blue: 0x00112233 becomes 0x00332211, as a COLORREF keeps red in
                // its low byte.
                to[col] = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
            }
            out += w;
            continue;
        }
        // Other layouts: the pixel is put together byte by byte in the server's order, then each
        // channel is masked out and scaled.
        for (int col = 0; col < w; ++col) {
            std::uint32_t p = 0;
            const std::uint8_t* px = line + col * bytes;
            for (int b = 0; b < bytes; ++b)
                p |= static_cast<std::uint32_t>(px[b]) << (8 * (msbFirst_ ? bytes - 1 - b : b));
            std::uint32_t c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = ((p & masks_[i]) >> shifts_[i]) * 255u / maxima_[i];
            *out++ = c[0] | (c[1] << 8) | (c[2] << 16);
        }
    }
    std::free(reply);
    return true;
}

} // namespace toolkit::qt
