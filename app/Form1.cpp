/*
 * Builds the window in code, starts it up and answers its bottom-row glyphs. The constructor
 * places the controls, adds them in z-order and points their events at member functions, some of
 * them defined in other files. Form_Load then creates Reg, reads the settings and brings the
 * readout and the layout in line with them. Image1_Click flips the mode or the zoom and has DoVal
 * and SizeBox show it; the menu and the keys call it too. Form_QueryUnload gives back a screen
 * context still held and saves the settings.
 */
#include "app/Form1.h"

#include "settings/CRegistry.h"
#include "SwatchlyIdentity.h"

#include <initializer_list>

using namespace toolkit;

namespace {
constexpr COLORREF Grey = RGB(192, 192, 192);

void Place(Control& c, float left, float top, float width, float height)
{
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = height;
}

void ValueField(TextBox& t, float left)
{
    Place(t, left, 795, 300, 225);
    t.BackColor = Grey;
    t.BorderStyle = 0;
    t.Alignment = vbCenter;
    t.FontName = "Times New Roman";
    t.FontSize = 6.75f;
}

// An image with no picture of its own, laid over a glyph that the skin draws, to give that spot a
// click, a cursor and a tooltip. The cursor itself is the MouseIcon that Form_Load hands out.
void Hotspot(Image& i, float left, float top, float width, float height, const char* tip = "")
{
    Place(i, left, top, width, height);
    i.MousePointer = vbCustom;
    i.ToolTipText = tip;
}

void Decoration(toolkit::Line& l, float x, float y1, float y2)
{
    l.X1 = x;
    l.X2 = x;
    l.Y1 = y1;
    l.Y2 = y2;
    l.BorderWidth = 5;
    l.BorderColor = RGB(0, 0, 0); // the window-text colour
}
} // namespace

Form1::Form1() : Form("Form1")
{
    Caption = SWATCHLY_NAME;
    Icon = LoadResPicture("icon");
    BackColor = Grey;
    Place(*this, 0, 0, 2100, 1200);

    // Shrunk and Expand stay hidden: they just hold the two skins, and SizeBox copies one of them
    // into the form's Picture.
    Place(Shrunk, 120, 1305, 1050, 1200);
    Shrunk.Picture = LoadResPicture("skin_compact");
    Shrunk.Visible = False;
    Place(Expand, 1605, 1275, 2100, 1200);
    Expand.Picture = LoadResPicture("skin_expanded");
    Expand.Visible = False;

    Place(Shape2, 75, 525, 915, 240);
    Shape2.FillColor = RGB(255, 128, 0);
    Shape2.FillStyle = 0;
    Shape2.BorderStyle = 0;
    Decoration(Line1, 75, 225, 435);
    Decoration(Line2, 75, 525, 735);
    Decoration(Line3, 960, 525, 735);
    Decoration(Line4, 960, 225, 435);

    // The three fields touch: tR spans 75 to 375, tG 375 to 675, tB 675 to 975. SizeBox counts on
    // this when it widens tR to 900, which ends at 975 too and covers the other two.
    ValueField(tG, 375);
    ValueField(tB, 675);
    ValueField(tR, 75);

    Place(picEnlarge, 1140, 90, 870, 870);
    picEnlarge.ScaleMode = vbPixels;
    picEnlarge.BorderStyle = 0;
    picEnlarge.ForeColor = RGB(255, 168, 88);
    picEnlarge.FillColor = RGB(255, 168, 88);
    picEnlarge.DrawMode = R2_MERGEPENNOT;
    picEnlarge.BackColor = RGB(0, 0, 0);
    picEnlarge.ToolTipText = "About " SWATCHLY_NAME "...";
    picEnlarge.MousePointer = vbCustom;

    Place(Picture2, 75, 225, 900, 225);
    Picture2.BackColor = RGB(192, 192, 0);
    Picture2.AutoRedraw = True;
    Picture2.BorderStyle = 0;
    // Has to come before Picture2.AccessibleName is copied from this tooltip further down.
    ShowFigures(); // the preview's tooltip, with the figures of the colour
    Picture2.MousePointer = vbCustom;

    Hotspot(Image1[0], 45, 1020, 135, 135);
    Hotspot(Copy, 210, 1005, 150, 150, "Copy To Clipboard");
    Hotspot(Image1[1], 705, 1020, 135, 135, "Exit " SWATCHLY_NAME);
    Hotspot(Image1[2], 870, 1020, 135, 135);
    Hotspot(ZoomBut[0], 1170, 1035, 165, 120, "Zoom Out");
    Hotspot(ZoomBut[1], 1815, 1035, 195, 135, "Zoom In");

    ZoomTime.Enabled = False;

    // Parked at 2200, past the form's width of 2100, until Form_Load moves it to the corner.
    Place(About, 2200, 0, 2100, 1200);
    About.Picture = LoadResPicture("about");
    About.Visible = False;
    About.AutoRedraw = True;
    About.BorderStyle = 0;
    // Left, top, width and height, in the order of WebLabel, MailLabel and OkLabel.
    const float labels[3][4] = {{1530, 885, 540, 285}, {45, 900, 540, 270}, {825, 870, 555, 285}};
    for (int i = 0; i < 3; ++i) {
        Label& l = Label2[i];
        Place(l, labels[i][0], labels[i][1], labels[i][2], labels[i][3]);
        l.BackStyle = 0;
        l.ForeColor = RGB(0, 0, 255);
        l.FontName = "Verdana";
        l.FontSize = 6.75f;
        l.MousePointer = vbCustom;
    }
    MailLabel.MouseIcon = LoadResPicture("hand"); // the hand cursor, as the program keeps it

    // What a screen reader says of the controls the skin draws, and the order Tab visits them in: the
    // swatch that picks, the bottom row from the left, the zoom buttons, the zoom view; on the About
    // panel its faces from the left. The rest take their names from their tooltips.
    // The swatch's tooltip grows with the colour's figures; its name stays, its description is the colour.
    Picture2.AccessibleName = Picture2.ToolTipText.Get();
    tR.AccessibleName = "Red";
    tG.AccessibleName = "Green";
    tB.AccessibleName = "Blue";
    About.AccessibleName = "About " SWATCHLY_NAME;
    About.AccessibleDescription = SWATCHLY_NAME " colour picker, (c) 2026 " SWATCHLY_MAKER;
    WebLabel.AccessibleName = "Web page";
    MailLabel.AccessibleName = "E-mail";
    OkLabel.AccessibleName = "Okay";
    int stop = 0;
    for (Control* c : std::initializer_list<Control*>{&Picture2, &ModeGlyph, &Copy, &ExitGlyph, &ZoomGlyph,
                                                      &ZoomOutGlyph, &ZoomInGlyph, &picEnlarge})
        c->TabIndex = stop++;
    // Counted from 0 again because the labels are added to About, not straight to the form. Their
    // left edges, 45, 825 and 1530, give the order.
    MailLabel.TabIndex = 0;
    OkLabel.TabIndex = 1;
    WebLabel.TabIndex = 2;

    // Added from the bottom of the z-order up: tR follows tG and tB so that it can cover them, and
    // About comes last so that its panel lies over the rest.
    for (Control* c : std::initializer_list<Control*>{&Shrunk,     &Expand,     &Line1,      &Line2,    &Line3,
                                                      &Line4,      &Shape2,     &tG,         &tB,       &tR,
                                                      &picEnlarge, &Picture2,   &Image1[0],  &Copy,     &Image1[1],
                                                      &Image1[2],  &ZoomBut[0], &ZoomBut[1], &ZoomTime, &About})
        Add(*c);
    for (Label& l : Label2)
        Add(l, &About);

    Load = [this] { Form_Load(); };
    Activate = [this] { Form_Activate(); };
    QueryUnload = [this](std::int16_t& cancel, std::int16_t mode) { Form_QueryUnload(cancel, mode); };
    for (int i = 0; i < 3; ++i)
        Image1[i].Click = [this, i] { Image1_Click(i); };
    Copy.Click = [this] { Copy_Click(); };
    Picture2.MouseDown = [this](std::int16_t b, std::int16_t s, float x, float y) { Picture2_MouseDown(b, s, x, y); };
    Picture2.MouseMove = [this](std::int16_t b, std::int16_t s, float x, float y) { Picture2_MouseMove(b, s, x, y); };
    Picture2.MouseUp = [this](std::int16_t b, std::int16_t s, float x, float y) { Picture2_MouseUp(b, s, x, y); };
    for (int i = 0; i < 2; ++i)
        ZoomBut[i].Click = [this, i] { ZoomBut_Click(i); };
    ZoomTime.Tick = [this] { ZoomTime_Timer(); };
    MouseDown = [this](std::int16_t b, std::int16_t s, float x, float y) { Form_MouseDown(b, s, x, y); };
    MouseMove = [this](std::int16_t b, std::int16_t s, float x, float y) { Form_MouseMove(b, s, x, y); };
    MouseUp = [this](std::int16_t b, std::int16_t s, float x, float y) { Form_MouseUp(b, s, x, y); };
    KeyDown = [this](std::int16_t k, std::int16_t s) { Form_KeyDown(k, s); };
    Picture2.KeyDown = [this](std::int16_t k, std::int16_t s) { Picture2_KeyDown(k, s); };
    picEnlarge.Click = [this] { picEnlarge_Click(); };
    // Just for the right click, which opens the menu. Picture2 is left out because the pick has
    // its own MouseUp there.
    for (Control* c : std::initializer_list<Control*>{&Image1[0], &Copy, &Image1[1], &Image1[2], &ZoomBut[0],
                                                      &ZoomBut[1], &picEnlarge})
        c->MouseUp = [this](std::int16_t b, std::int16_t s, float x, float y) { Hotspot_MouseUp(b, s, x, y); };
    for (int i = 0; i < 3; ++i) {
        Label2[i].Click = [this, i] { Label2_Click(i); };
        Label2[i].MouseMove = [this, i](std::int16_t b, std::int16_t s, float x, float y) {
            Label2_MouseMove(i, b, s, x, y);
        };
    }
}

// Defined here, where CRegistry is a complete type: the unique_ptr member cannot delete a type
// that the header only declares.
Form1::~Form1() = default;

void Form1::Form_Load()
{
    ZoomTime.Interval = 200;
    CursorPt = POINT{300, 300};
    Width = 2100;
    Height = 1200;
    About.Left = 0;
    About.Top = 0;
    for (Control* c : std::initializer_list<Control*>{&Image1[0], &Copy, &Image1[1], &Image1[2], &ZoomBut[1],
                                                      &ZoomBut[0], &Picture2, &picEnlarge})
        c->MouseIcon = MailLabel.MouseIcon.Get();
    Reg = std::make_unique<CRegistry>();
    LoadSettings();
    // With no shortcut set, none is asked for and ShortcutHeld is false. When the request fails,
    // PickShortcut keeps its text, so the menu can still tick it and say that it is not held.
    ShortcutHeld = !PickShortcut.empty() && HoldPickShortcut(PickShortcut, false);
    // Names the mode a click leads to, not the one in force: with Dmode set the readout is a
    // single colour code, and the tip offers RGB.
    ModeGlyph.ToolTipText = Dmode != 0 ? "RGB Mode" : "HEX Mode";
    if (!ScreenReadable())
        Sampled.Lost(); // a screen that cannot be read at all shows so from the start
    DoVal();
    ZoomTime.Enabled = Zoom;
    SizeBox();
}

void Form1::Form_Activate()
{
    // 0x4063: top-most again, neither moved nor sized, shown, without waiting for the window's thread.
    SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
}

void Form1::Form_QueryUnload(std::int16_t& /*Cancel*/, std::int16_t /*UnloadMode*/)
{
    // Ended in the middle of a pick, the gesture's screen context goes back with it.
    if (ScreenDC) {
        ReleaseDC(nullptr, ScreenDC);
        ScreenDC = nullptr;
    }
    SaveSettings();
}

void Form1::Image1_Click(int Index)
{
    switch (Index) {
    case 0:
        // Bitwise not turns 0 into -1 and -1 back into 0. The flag must hold one of these two: 1
        // would become -2, which still counts as set but fails SizeBox's test against True.
        Dmode = static_cast<Boolean>(~Dmode);
        ModeGlyph.ToolTipText = Dmode != 0 ? "RGB Mode" : "HEX Mode";
        DoVal();
        SizeBox();
        break;
    case 1:
        // Unload goes first, so that Form_QueryUnload can save the settings before End.
        Unload(vbFormCode);
        End();
    case 2:
        Zoom = static_cast<Boolean>(~Zoom);
        SizeBox();
        break;
    default:
        break;
    }
}
