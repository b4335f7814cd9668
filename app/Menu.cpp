#include "app/Form1.h"
#include "readout/ColorForms.h"

#include "toolkit/Menu.h"

using namespace toolkit;

namespace {
// The colour in each form the menu copies: its text, with the form's name at the right.
// keep: the copy goes into the recent colours (not the start's black, which nothing read).
std::vector<MenuItem> CopyItems(Form1& form, COLORREF colour, bool keep)
{
    std::vector<MenuItem> items;
    for (int format = FirstCopyFormat; format <= LastCopyFormat; ++format) {
        MenuItem item;
        const std::string text = ColorText(colour, format);
        item.Caption = text + "\t" + FormatName(format);
        item.Click = [&form, text, colour, keep] { form.CopyColor(text, colour, keep); };
        items.push_back(std::move(item));
    }
    return items;
}
} // namespace

// Unread: the point could not be read, and PixelColor is an older colour.
bool Form1::ColorRead() const { return !Unread && PixelColor != CLR_INVALID; }

void Form1::KeepColor()
{
    if (ColorRead() && EverRead)
        KeepRecent(RecentColors, PixelColor);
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

    MenuItem copyAs;
    copyAs.Caption = "&Copy as";
    copyAs.Items = CopyItems(*this, PixelColor, EverRead);
    copyAs.Enabled = ColorRead() ? True : False; // nothing to copy while the point cannot be read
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
    for (int f = cfReadout; f <= LastCopyFormat; ++f) {
        MenuItem choice;
        const std::string example = !ColorRead() ? "" : f == cfReadout ? ClipText : ColorText(PixelColor, f);
        choice.Caption = std::string(FormatName(f)) + "\t" + example;
        choice.Checked = CopyFormat == f ? True : False;
        choice.Click = [this, f] { CopyFormat = static_cast<std::int16_t>(f); };
        format.Items.push_back(std::move(choice));
        if (f == cfReadout)
            format.Items.push_back(MenuSeparator());
    }
    menu.push_back(std::move(format));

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
}

// The colour comes back as the current one; the point stays where it was, and the refresh leaves the
// readout alone until the next pick or nudge reads the screen again.
void Form1::RecallColor(COLORREF Color)
{
    PixelColor = Color;
    Unread = false; // a colour read before
    EverRead = true;
    Recalled = True;
    DoVal();
    Picture2.BackColor = PixelColor;
    Shape2.FillColor = PixelColor;
}

void Form1::ClearRecent() { RecentColors.clear(); }
