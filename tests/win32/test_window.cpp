// The Windows backend on the system's own windows and screen (run under Wine): what a person cannot see
// from outside, the screen read once per event, the zoom view copied to its window only when it changed,
// and an end asked for inside a system call ending the handler that made the call.
#include "toolkit/Controls.h"
#include "toolkit/Win32.h"
#include "toolkit/core/Backend.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace toolkit;
namespace sys = toolkit::win32::sys;

namespace {

constexpr COLORREF Back = RGB(12, 34, 56);

struct TestForm : Form {
    TestForm() : Form("TestForm")
    {
        Left = 100 * TwipsPerPixel;
        Top = 100 * TwipsPerPixel;
        Width = 140 * TwipsPerPixel;
        Height = 80 * TwipsPerPixel;
        BackColor = Back;
        View.Left = 70 * TwipsPerPixel;
        View.Top = 10 * TwipsPerPixel;
        View.Width = 58 * TwipsPerPixel;
        View.Height = 58 * TwipsPerPixel;
        View.ScaleMode = vbPixels;
        View.BackColor = RGB(0, 0, 0);
        View.ForeColor = RGB(255, 168, 88);
        View.DrawMode = R2_MERGEPENNOT;
        Add(View);
    }
    PictureBox View{"View"};
};

class WindowBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        toolkit::testing::ResetDispatch();
        sys::Start();
        form = std::make_unique<TestForm>();
        form->Visible.SetQuietly(False);
        peer = std::make_unique<win32::FormPeer>(*form);
        peer->Attach();
    }
    void TearDown() override
    {
        peer.reset();
        form.reset();
        backend::SetWindowScale(1);
        sys::Pump(0);
        toolkit::testing::ResetDispatch();
    }
    // The form on the screen, painted: the square at (100, 100) is its background colour.
    void Show()
    {
        form->Visible = True;
        sys::Pump(300);
    }
    // What the zoom view does on a tick.
    void Zoom(int x, int y)
    {
        HDC screen = GetDC(nullptr);
        StretchBlt(form->View.hDC(), 0, 0, 58, 58, screen, x - 10, y - 10, 21, 21, SRCCOPY);
        form->View.Line(0, 0, 58, 58);
        form->View.Line(58, 0, 0, 58);
        ReleaseDC(nullptr, screen);
    }
    std::unique_ptr<TestForm> form;
    std::unique_ptr<win32::FormPeer> peer;
};

TEST_F(WindowBackend, OneReadOfTheScreenServesTheStretchAndThePixelReadOfTheSameEvent)
{
    Show();
    const long before = gdi::ScreenReads();
    COLORREF pixel = 0, beside = 0;
    Dispatch([&] {
        HDC screen = GetDC(nullptr);
        StretchBlt(form->View.hDC(), 0, 0, 58, 58, screen, 100, 100, 21, 21, SRCCOPY);
        pixel = GetPixel(screen, 110, 110);
        ReleaseDC(nullptr, screen);
    });
    EXPECT_EQ(gdi::ScreenReads() - before, 1);
    EXPECT_EQ(pixel, Back);
    EXPECT_EQ(GetPixel(form->View.hDC(), 29, 29), Back); // the stretched block in the view's drawing

    // The square is good for its own event only, and only inside it.
    Dispatch([&] {
        HDC screen = GetDC(nullptr);
        pixel = GetPixel(screen, 110, 110);
        beside = GetPixel(screen, 100 + 139, 100 + 79); // the form's far corner
        EXPECT_EQ(GetPixel(screen, -1, 5), CLR_INVALID);
        ReleaseDC(nullptr, screen);
    });
    EXPECT_EQ(gdi::ScreenReads() - before, 3);
    EXPECT_EQ(pixel, Back);
    EXPECT_EQ(beside, Back);
    EXPECT_EQ(gdi::LiveScreenContexts(), 0);
}

TEST_F(WindowBackend, TheZoomViewReachesItsWindowOnlyWhenItsDrawingChanged)
{
    Show();
    const long before = win32::Presents();
    Dispatch([&] { Zoom(110, 110); });
    EXPECT_EQ(win32::Presents() - before, 1);
    // The cross is merged with what lies under it: pen OR NOT destination, here on the background.
    const COLORREF cross = GetPixel(form->View.hDC(), 5, 5);
    EXPECT_EQ(cross, (RGB(255, 168, 88) | ~Back) & 0xFFFFFFu);
    EXPECT_EQ(GetPixel(form->View.hDC(), 10, 5), Back);

    Dispatch([&] { Zoom(110, 110); }); // a tick on a still screen
    EXPECT_EQ(win32::Presents() - before, 1);

    form->BackColor = RGB(200, 10, 10);
    sys::Pump(300);
    Dispatch([&] { Zoom(110, 110); });
    EXPECT_EQ(win32::Presents() - before, 2);
    EXPECT_EQ(GetPixel(form->View.hDC(), 10, 5), RGB(200, 10, 10));
}

TEST_F(WindowBackend, AnEndAskedForByAnEventInsideASystemCallEndsTheHandlerThatMadeTheCall)
{
    bool activated = false, after = false;
    form->Activate = [&] {
        activated = true;
        End();
    };
    Dispatch([&] {
        form->Visible = True; // shows and activates the window: the activation comes inside that call
        after = true;
    });
    EXPECT_TRUE(activated);
    EXPECT_FALSE(after);
    EXPECT_TRUE(Ending());
    // Nothing more reaches the program.
    bool later = false;
    Dispatch([&] { later = true; });
    EXPECT_FALSE(later);
    EXPECT_EQ(sys::Loop(), 0); // the end's quit, with its status
}

// A press holds the pointer until its button comes up, whether or not the release reaches the window.
class PointerHold : public WindowBackend {
protected:
    void SetUp() override
    {
        WindowBackend::SetUp();
        Show();
        form->View.MouseUp = [&](std::int16_t button, std::int16_t, float, float) { ups.push_back(button); };
        holder = peer->HolderOf(form->View);
        ASSERT_NE(holder, nullptr);
    }
    void Press(int x, int y)
    {
        sys::SetCursorPosition(x, y);
        sys::Mouse down;
        down.kind = sys::MouseKind::Down;
        down.button = down.buttons = 1;
        down.screenX = x;
        down.screenY = y;
        holder->OnMouse(down);
        ASSERT_TRUE(holder->Holding());
    }
    POINT Seen()
    {
        POINT p{-1, -1};
        GetCursorPos(&p);
        return p;
    }
    POINT System()
    {
        POINT p{-1, -1};
        sys::CursorPosition(p.x, p.y);
        return p;
    }
    std::vector<int> ups;
    win32::Holder* holder = nullptr;
};

TEST_F(PointerHold, APressWhoseReleaseNeverComesEndsWhenTheButtonIsFoundUp)
{
    // Nobody holds the button down here: the watch finds it up within a tick or two.
    Press(300, 200);
    sys::Pump(400);
    EXPECT_FALSE(holder->Holding());
    EXPECT_EQ(ups, std::vector<int>{1});

    // A move that comes without the button ends the press at once, and only once.
    Press(300, 200);
    sys::Mouse move;
    move.kind = sys::MouseKind::Move;
    holder->OnMouse(move);
    EXPECT_FALSE(holder->Holding());
    EXPECT_EQ(ups, (std::vector<int>{1, 1}));
    sys::Pump(300);
    EXPECT_EQ(ups.size(), 2u);
}

TEST_F(PointerHold, MovingThePointerDuringAPressMovesThePointSeenAndThePointerFollowsAtTheEnd)
{
    Press(300, 200);
    EXPECT_EQ(SetCursorPos(310, 195), 1);
    EXPECT_EQ(Seen().x, 310);
    EXPECT_EQ(Seen().y, 195);
    EXPECT_EQ(System().x, 300) << "the system's pointer stays under the held button";
    // The mouse goes on from there: the point seen keeps its distance from the system's pointer.
    sys::SetCursorPosition(320, 220);
    EXPECT_EQ(Seen().x, 330);
    EXPECT_EQ(Seen().y, 215);
    // Past the edge of the screen the point stops there, as a pointer would, and comes back from it.
    const int edge = sys::VirtualScreen().x;
    sys::SetCursorPosition(edge + 2, 220);
    EXPECT_EQ(Seen().x, edge + 12);
    EXPECT_EQ(SetCursorPos(edge - 5, 220), 1);
    EXPECT_EQ(Seen().x, edge);
    sys::SetCursorPosition(edge + 12, 220);
    EXPECT_EQ(Seen().x, edge + 10);

    sys::Mouse up;
    up.kind = sys::MouseKind::Up;
    up.button = 1;
    holder->OnMouse(up);
    EXPECT_EQ(ups, std::vector<int>{1});
    EXPECT_EQ(System().x, edge + 10) << "the pointer goes where it was moved";
    EXPECT_EQ(System().y, 220);
    // Without a press, a move is the system pointer's own.
    EXPECT_EQ(SetCursorPos(40, 50), 1);
    EXPECT_EQ(System().x, 40);
    EXPECT_EQ(Seen().x, 40);
}

} // namespace

TEST_F(WindowBackend, AMonitorOfAnotherDpiRescalesTheWindowWhereItStands)
{
    Show();
    form->Left = 201 * TwipsPerPixel;
    form->Top = 123 * TwipsPerPixel;
    win32::EventDone();
    sys::Pump(50);
    const int left = backend::Px(form->Left), top = backend::Px(form->Top);
    ASSERT_EQ(left, 201);
    ASSERT_EQ(top, 123);
    const std::pair<int, int> dpis[] = {{192, 2}, {144, 2}, {288, 3}, {120, 1}, {96, 1}};
    for (const auto& [dpi, scale] : dpis) {
        peer->OnDpiChanged(dpi);
        sys::Pump(50);
        EXPECT_EQ(WindowScale(), scale) << dpi;
        EXPECT_EQ(backend::Px(form->Left), left) << dpi;
        EXPECT_EQ(backend::Px(form->Top), top) << dpi;
        EXPECT_EQ(form->PixelWidth(), 140 * scale) << dpi;
        EXPECT_EQ(form->View.PixelWidth(), 58 * scale) << dpi;
    }
}
