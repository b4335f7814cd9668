#include "app/Form1.h"
#include "readout/ColorForms.h"
#include "readout/ColorScience.h"
#include "readout/Palette.h"

#include "toolkit/Files.h"
#include "toolkit/Menu.h"

#include <cctype>
#include <functional>

using namespace toolkit;

namespace {
// The colour in each form the menu copies, a submenu for each group: its text, with the form's name at
// the right. keep: the copy goes into the recent colours (not the start's black, which nothing read).
std::vector<MenuItem> CopyItems(Form1& form, COLORREF colour, bool keep)
{
    std::vector<MenuItem> groups;
    for (const FormatGroup& group : FormatGroups()) {
        MenuItem sub;
        sub.Caption = group.Caption;
        for (const int format : group.Formats) {
            MenuItem item;
            const std::string text = ColorText(colour, format);
            item.Caption = text + "\t" + FormatName(format);
            item.AccessibleName = SpokenCaption(item.Caption, true);
            item.Click = [&form, text, colour, keep] { form.CopyColor(text, colour, keep); };
            sub.Items.push_back(std::move(item));
        }
        groups.push_back(std::move(sub));
    }
    return groups;
}

// An item that copies a figure of the colour (its name, a contrast), which is no colour to keep.
MenuItem FigureItem(Form1& form, const std::string& caption, const std::string& copied, COLORREF swatch)
{
    MenuItem item;
    item.Caption = caption;
    item.AccessibleName = SpokenCaption(caption, true);
    item.Swatch = swatch;
    item.Click = [&form, copied, swatch] { form.CopyColor(copied, swatch, false); };
    return item;
}
// The window's commands with their keys, as the menu lists them and the keys run them: one table, so
// a key the menu shows is a key that works.
struct Command {
    std::string Caption; // the key's name after the tab
    std::int16_t KeyCode, Ctrl;
    bool Enabled;
    std::function<void()> Run;
};
std::vector<Command> Commands(Form1& f, bool readable)
{
    const bool zoom = f.Zoom == True;
    return {
        {"Copy To Clipboard\tCtrl+C", vbKeyC, vbCtrlMask, readable, [&f] { f.Copy_Click(); }},
        {f.ModeGlyph.ToolTipText.Get() + "\tM", vbKeyM, 0, true, [&f] { f.Image1_Click(0); }},
        {f.ZoomGlyph.ToolTipText.Get() + "\tZ", vbKeyZ, 0, true, [&f] { f.Image1_Click(2); }},
        {f.ZoomInGlyph.ToolTipText.Get() + "\t+", vbKeyAdd, 0, zoom && f.ZFact > 5, [&f] { f.ZoomBut_Click(1); }},
        {f.ZoomOutGlyph.ToolTipText.Get() + "\t-", vbKeySubtract, 0, zoom && f.ZFact < 15,
         [&f] { f.ZoomBut_Click(0); }},
        {f.picEnlarge.ToolTipText.Get() + "\tF1", vbKeyF1, 0, true, [&f] { f.picEnlarge_Click(); }},
        {f.ExitGlyph.ToolTipText.Get() + "\tCtrl+Q", vbKeyQ, vbCtrlMask, true, [&f] { f.Image1_Click(1); }},
    };
}

// The caption with its key's letter, where the words hold it, as the item's access key too.
std::string WithAccessKey(std::string caption)
{
    const std::size_t tab = caption.find('\t');
    if (tab == std::string::npos || tab + 2 != caption.size())
        return caption;
    const char key = caption[tab + 1];
    for (std::size_t i = 0; i < tab; ++i)
        if (std::toupper(static_cast<unsigned char>(caption[i])) == key) {
            caption.insert(i, 1, '&');
            break;
        }
    return caption;
}
} // namespace

bool Form1::MenuKey(std::int16_t KeyCode, std::int16_t Shift)
{
    for (Command& command : Commands(*this, !Sampled.Unread()))
        if (command.KeyCode == KeyCode && (Shift & (vbCtrlMask | vbAltMask)) == command.Ctrl) {
            if (command.Enabled)
                command.Run();
            return true;
        }
    return false;
}

// A right click on a hotspot or the zoom view: their left clicks stay theirs.
void Form1::Hotspot_MouseUp(std::int16_t Button, std::int16_t, float, float)
{
    if (Button == vbRightButton)
        ShowMenu(true);
}

// Built afresh each time, from the colour as it is now: what an item shows is what it copies, even if
// the refresh reads another colour while the menu is open.
void Form1::ShowMenu(bool AtPointer)
{
    if (About.Visible != False || Picking != 0)
        return;
    std::vector<MenuItem> menu;

    // The colour's figures first, each copied by a click: its name, and its contrast with the colour
    // kept before it. The start's black was never read: nothing to name.
    if (Sampled.Known()) {
        const COLORREF colour = Sampled.PixelColor();
        const ColorName name = NearestName(colour);
        menu.push_back(FigureItem(*this, NameText(name) + "\tName", name.Name, name.Color));
        if (const std::optional<COLORREF> other = ContrastColor()) {
            const double ratio = ContrastRatio(colour, *other);
            const std::string with = ColorText(*other, cfHex);
            menu.push_back(FigureItem(*this, RatioText(ratio) + " " + LevelsText(ratio) + "\tWCAG 2 with " + with,
                                      RatioText(ratio), *other));
            const std::string lc = ApcaText(ApcaContrast(colour, *other));
            menu.push_back(FigureItem(*this, lc + "\tAPCA on " + with, lc, *other));
        }
        // What the eye sees where the screen alters what was drawn (a night light, a calibration).
        const ScreenAlteration altered = AlterationAt(CursorPt.x, CursorPt.y);
        if (altered.Shown) {
            const COLORREF shown = AsShown(*altered.Shown, colour);
            menu.push_back(FigureItem(*this, "Shown as " + ColorText(shown, cfHex) + "\tThe screen's gamma ramp",
                                      ColorText(shown, cfHex), shown));
        }
        if (altered.Profile) {
            MenuItem profile;
            profile.Caption = "The screen's colour profile may show it otherwise";
            profile.Enabled = False;
            menu.push_back(std::move(profile));
        }
        menu.push_back(MenuSeparator());
    }

    MenuItem copyAs;
    copyAs.Caption = "&Copy as";
    copyAs.Items = CopyItems(*this, Sampled.PixelColor(), Sampled.Known());
    copyAs.Enabled = Sampled.Unread() ? False : True; // nothing to copy while the point cannot be read
    menu.push_back(std::move(copyAs));

    MenuItem recent;
    recent.Caption = "&Recent colours";
    for (const COLORREF colour : RecentColors) {
        MenuItem entry;
        entry.Caption = ColorText(colour, cfHex);
        entry.Swatch = colour;
        MenuItem use;
        use.Caption = "&Use this colour";
        use.Click = [this, colour] { RecallColor(colour); };
        entry.Items.push_back(std::move(use));
        entry.Items.push_back(MenuSeparator());
        for (MenuItem& copy : CopyItems(*this, colour, true))
            entry.Items.push_back(std::move(copy));
        recent.Items.push_back(std::move(entry));
    }
    if (!RecentColors.empty()) {
        recent.Items.push_back(MenuSeparator());
        MenuItem save;
        save.Caption = "&Save recent colours as...";
        save.Click = [this] { SaveRecentAs(); };
        recent.Items.push_back(std::move(save));
        MenuItem clear;
        clear.Caption = "C&lear recent colours";
        clear.Click = [this] { ClearRecent(); };
        recent.Items.push_back(std::move(clear));
    } else {
        recent.Enabled = False;
    }
    menu.push_back(std::move(recent));

    menu.push_back(MenuSeparator());
    MenuItem format;
    format.Caption = "C &button copies";
    const auto choice = [this](int f) {
        MenuItem item;
        std::string example; // none while the point cannot be read
        if (!Sampled.Unread())
            example = f == cfReadout ? ClipText : ColorText(Sampled.PixelColor(), f);
        item.Caption = std::string(FormatName(f)) + "\t" + example;
        item.AccessibleName = SpokenCaption(item.Caption, false);
        item.Checked = CopyFormat == f ? True : False;
        item.Click = [this, f] { CopyFormat = static_cast<std::int16_t>(f); };
        return item;
    };
    format.Items.push_back(choice(cfReadout));
    format.Items.push_back(MenuSeparator());
    for (const FormatGroup& group : FormatGroups()) {
        MenuItem sub;
        sub.Caption = group.Caption;
        for (const int f : group.Formats)
            sub.Items.push_back(choice(f));
        format.Items.push_back(std::move(sub));
    }
    menu.push_back(std::move(format));

    MenuItem sample;
    sample.Caption = "&Sample";
    for (const std::int16_t side : {1, 3, 5}) {
        MenuItem choice;
        choice.Caption = side == 1 ? "1 pixel" : std::to_string(side) + " \xD7 " + std::to_string(side);
        choice.Checked = SampleSize == side ? True : False;
        choice.Click = [this, side] {
            SampleSize = side;
            if (Sampled.EverRead() && !Sampled.Recalled()) // the point read again at once, as the refresh would
                ZoomTime_Timer();
        };
        sample.Items.push_back(std::move(choice));
    }
    menu.push_back(std::move(sample));
    AddPickAnywhere(menu); // before the window's commands: its exit stays the last item

    menu.push_back(MenuSeparator());
    for (Command& command : Commands(*this, !Sampled.Unread())) {
        MenuItem item;
        item.Caption = WithAccessKey(command.Caption);
        item.Enabled = command.Enabled ? True : False;
        item.Click = std::move(command.Run);
        menu.push_back(std::move(item));
    }

    if (AtPointer)
        PopupMenu(*this, std::move(menu));
    else // from the keyboard: below the preview swatch
        PopupMenu(*this, std::move(menu), Picture2.Left, Picture2.Top + Picture2.Height);
}

void Form1::CopyColor(const std::string& Text, COLORREF Color, bool Keep)
{
    ClipboardClear();
    ClipboardSetText(Text);
    if (Keep)
        KeepRecent(RecentColors, Color);
    ShowFigures();
}

// The colour comes back as the current one; the point stays where it was, and the refresh leaves the
// readout alone until the next pick or nudge reads the screen again.
void Form1::RecallColor(COLORREF Color)
{
    Sampled.Recall(Color);
    DoVal();
    Picture2.BackColor = Color;
    Shape2.FillColor = Color;
}

// The list as it is when the user asks: what the dialog's answer saves.
void Form1::SaveRecentAs()
{
    const std::vector<COLORREF> colours = RecentColors;
    const std::string suggested = "recent-colours." + PaletteTypes().front().Extension;
    AskSaveFile(*this, "Save recent colours as", PaletteTypes(), suggested, [colours](const std::string& path, int type) {
        const PaletteFile file = PaletteFileFor(path, type);
        std::string why;
        if (!WriteWholeFile(file.path, PaletteText(colours, file.kind), why))
            MsgBox("The recent colours could not be saved to " + file.path + ": " + why + ".");
    });
}

void Form1::ClearRecent()
{
    RecentColors.clear();
    RecentCleared = true;
    ShowFigures();
}
