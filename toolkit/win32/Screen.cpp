// The screen as the toolkit's shared code asks for it: the monitors and the pointer of the system.
#include "toolkit/core/Backend.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

#include <string>

namespace toolkit::win32 {

namespace {
class SystemScreen final : public backend::ScreenSource {
public:
    int Width() override
    {
        // The result is the right edge, not the span: monitors left of the primary one have
        // negative x, so a desktop with x -1920 and w 3840 gives 1920.
        const sys::Box v = sys::VirtualScreen();
        return v.x + v.w;
    }
    int Height() override
    {
        const sys::Box v = sys::VirtualScreen();
        return v.y + v.h;
    }
    bool Read(int x, int y, int w, int h, COLORREF* out) override { return sys::ReadScreen(x, y, w, h, out); }
    bool OnMonitor(int x, int y) override { return sys::OnMonitor(x, y); }
    std::string Why() override
    {
        // The error is read when this is called, so ask straight after the failed Read.
        return "BitBlt from the screen failed (error " + std::to_string(sys::LastError()) + ")";
    }
    POINT Pointer() override
    {
        int x = 0, y = 0;
        // Goes through PointerPosition so that a move made during a held press is seen.
        PointerPosition(x, y);
        return POINT{x, y};
    }
    // The win32 qualifier is needed: the bare name would find this member and recurse without end.
    bool MovePointer(int x, int y) override { return win32::MovePointer(x, y); }
    std::vector<Rect> Monitors() override
    {
        std::vector<Rect> rects;
        for (const sys::Box& b : sys::Monitors())
            rects.push_back(Rect{b.x, b.y, b.w, b.h});
        return rects;
    }
};
} // namespace

} // namespace toolkit::win32

namespace toolkit::backend {

ScreenSource& Screen()
{
    // Built on the first call; every caller shares this one object.
    static win32::SystemScreen screen;
    return screen;
}

} // namespace toolkit::backend
