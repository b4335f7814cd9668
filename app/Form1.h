// The program's only window: its controls, its state record and its handlers. Each subsystem's folder
// defines its own handlers; the constructor wires every control's events to them.
#pragma once

#include "readout/SampledColor.h"
#include "toolkit/Controls.h"
#include "toolkit/ScreenColours.h"
#include "toolkit/Win32.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CRegistry;
namespace toolkit {
struct MenuItem;
}

class Form1 : public toolkit::Form {
public:
    Form1();
    ~Form1() override;

    // Controls, from the bottom of the z-order to the top.
    toolkit::Image Shrunk{"Shrunk"};
    toolkit::Image Expand{"Expand"};
    toolkit::Line Line1{"Line1"}, Line2{"Line2"}, Line3{"Line3"}, Line4{"Line4"};
    toolkit::Shape Shape2{"Shape2"};
    toolkit::TextBox tG{"tG"}, tB{"tB"}, tR{"tR"};
    toolkit::PictureBox picEnlarge{"picEnlarge"};
    toolkit::PictureBox Picture2{"Picture2"};
    toolkit::Image Image1[3]{toolkit::Image{"Image1", 0}, toolkit::Image{"Image1", 1}, toolkit::Image{"Image1", 2}};
    toolkit::Image Copy{"Copy"};
    toolkit::Image ZoomBut[2]{toolkit::Image{"ZoomBut", 0}, toolkit::Image{"ZoomBut", 1}};
    toolkit::Timer ZoomTime{"ZoomTime"};
    toolkit::PictureBox About{"About"};
    toolkit::Label Label2[3]{toolkit::Label{"Label2", 0}, toolkit::Label{"Label2", 1}, toolkit::Label{"Label2", 2}};
    // What each member of the arrays is for: the glyphs of the bottom row and the zoom buttons, and
    // the About panel's three buttons.
    toolkit::Image& ModeGlyph = Image1[0]; // decimal or hexadecimal
    toolkit::Image& ExitGlyph = Image1[1];
    toolkit::Image& ZoomGlyph = Image1[2]; // the zoom window shown or hidden
    toolkit::Image& ZoomOutGlyph = ZoomBut[0];
    toolkit::Image& ZoomInGlyph = ZoomBut[1];
    toolkit::Label& WebLabel = Label2[0];
    toolkit::Label& MailLabel = Label2[1]; // holds the hand cursor too
    toolkit::Label& OkLabel = Label2[2];

    // State record.
    HDC ScreenDC = nullptr;
    toolkit::Boolean Picking = 0;
    toolkit::Boolean Dragging = 0;
    float DragX = 0;
    std::int32_t DragY = 0;
    float SavedLeft = 0;
    std::int32_t SavedTop = 0;
    POINT CursorPt{0, 0};
    SampledColor Sampled; // the colour at CursorPt: its PixelColor, and whether it was read or recalled
    toolkit::Boolean Dmode = 0;
    std::string ClipText;
    toolkit::Boolean Zoom = 0;
    std::int16_t ZFact = 0;
    std::unique_ptr<CRegistry> Reg;
    std::int16_t CopyFormat = 0;        // the form the copy glyph and the background click copy (CopyFormats)
    std::vector<COLORREF> RecentColors; // the colours kept lately, the newest first
    std::int16_t SampleSize = 1;        // the side of the square a sample takes the mean of: 1, 3 or 5

    // Lifecycle (app/).
    void Form_Load();
    void Form_Activate();
    void Form_QueryUnload(std::int16_t& Cancel, std::int16_t UnloadMode);
    void Image1_Click(int Index);

    // Layouts and the window drag (app/).
    void SizeBox();
    void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void Form_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void Form_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y);

    // Readout and the pick (readout/).
    void DoVal();
    void Copy_Click();
    void Picture2_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void Picture2_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void Picture2_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift);
    // Enter or Space on the focused swatch picks at the point from the keys: the arrows move it, Enter
    // or Space takes it, Escape cancels.
    void Picture2_KeyDown(std::int16_t KeyCode, std::int16_t Shift);
    void CancelPick(); // Escape during a pick: as if it never happened
    void PickHere();   // a pick's read at CursorPt, the window beside it

    // The window's menu (app/).
    void ShowMenu(bool AtPointer);
    bool MenuKey(std::int16_t KeyCode, std::int16_t Shift); // runs the menu's command of this key
    void Hotspot_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void CopyColor(const std::string& Text, COLORREF Color, bool Keep);
    void RecallColor(COLORREF Color);
    void ClearRecent();
    void SaveRecentAs(); // the recent colours into a palette file the user names
    void KeepColor(); // the current colour into RecentColors, when it is worth keeping
    // What the current colour's contrast is taken against (the colour kept before it), if any.
    std::optional<COLORREF> ContrastColor() const;
    void ShowFigures(); // the current colour's name and contrast into the preview's tooltip
    // The sample at CursorPt through ScreenDC: the pixel, or the mean of the square round it of the
    // pixels that could be read (CLR_INVALID when the point itself cannot be).
    COLORREF ReadSample(int& taken); // taken: how many pixels the mean is of

    // Zoom view (zoom/). Blito is false when the square could not be read, the view left as it was;
    // Sample reads CursorPt into the view (when shown) and tells Sampled what it read, or that it could
    // not; false then, the view and the colour kept.
    bool Blito();
    bool Sample();
    void ZoomBut_Click(int Index);
    void ZoomTime_Timer();

    // About panel (about/).
    void picEnlarge_Click();
    void Label2_Click(int Index);
    void Label2_MouseMove(int Index, std::int16_t Button, std::int16_t Shift, float X, float Y);

    // Settings (settings/).
    void LoadSettings();
    void SaveSettings();
    // The recent colours as this window read them from the store, and whether the user cleared the
    // list since: the save tells its own colours from those another instance kept meanwhile (a pick from
    // the command line), and keeps both.
    std::vector<COLORREF> RecentSeen;
    bool RecentCleared = false;

    // The one-shot pick over the whole screen from the window (app/PickAnywhere.cpp): its shortcut of
    // the whole desktop, a setting (empty: none), whether the window holds it, and the menu's items.
    std::string PickShortcut = "Ctrl+Alt+P";
    bool ShortcutHeld = false;
    // At Load a shortcut another program holds is said on stderr; chosen in the menu, in a message box,
    // and the one held before stays.
    bool HoldPickShortcut(const std::string& Keys, bool FromMenu);
    void PickAnywhere_Click();
    void AddPickAnywhere(std::vector<toolkit::MenuItem>& Menu);

private:
    std::int16_t PickButton = 0; // the button that began the pick; only its release ends it; 0 from the keys
    bool PickMoved = false;      // the pick read the screen (a right click without a move opens the menu)
    bool DragMoved = false;      // the background press moved the window
    bool UnderOwnWindow() const; // the window covers CursorPt
    struct Figured {             // what the preview's tooltip was last worked out for
        bool read = false;
        COLORREF color = CLR_INVALID;
        std::optional<COLORREF> against;
        int size = 1, taken = 1;
        toolkit::ScreenAlteration altered;
        bool operator==(const Figured&) const = default;
    } Figures;
    // What the window showed before the pick's press, for a pick that is cancelled.
    struct Shown {
        POINT point{0, 0};
        SampledColor sampled;
        COLORREF preview = 0;
        std::string red, green, blue, clip;
        toolkit::Surface view;
    } BeforePick;
};
