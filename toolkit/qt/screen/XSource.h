// The screen's pixels as the X server holds them: the root window read with GetImage on the
// program's screen connection.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

#include <cstdint>

struct xcb_connection_t;

namespace toolkit::qt {

class XSource final : public PixelSource {
public:
    // repliedThrough is told the sequence number of each read's reply: the server has carried out
    // every request before it on this connection.
    XSource(xcb_connection_t* connection, int screenNumber, unsigned& repliedThrough);
    const char* Name() const override { return "X"; }
    bool Read(int x, int y, int w, int h, COLORREF* out) override;
    std::string Why() const override;
    // Whether a pixel holds its colour itself; through a palette it holds only an index into one.
    bool TrueColour() const { return trueColour_; }
    int Depth() const { return depth_; }

private:
    xcb_connection_t* connection_;
    unsigned& repliedThrough_;
    std::uint32_t root_ = 0;
    int depth_ = 24, bitsPerPixel_ = 32, scanlinePad_ = 32;
    bool trueColour_ = false;
    bool msbFirst_ = false;
    std::uint32_t masks_[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu}; // red, green, blue
    int shifts_[3] = {16, 8, 0};
    std::uint32_t maxima_[3] = {255, 255, 255};
    int lastError_ = 0; // the X error code of the last failed read; 0: a short or missing reply
};

} // namespace toolkit::qt
