/*
 * Serves the pick over the whole screen in two ways. PickAnywhereForms hands the toolkit callbacks
 * that need no window: they take the mode, the zoom and the recent colours from the stored
 * settings, opening the key anew when they need it. The Form1 methods run the pick from the
 * window, by its shortcut or its menu, and put the result into the window's own state.
 * HoldPickShortcut settles which shortcut is in force, and AddPickAnywhere shows that in the menu.
 */
#include "app/PickAnywhere.h"
#include "app/Form1.h"

#include "readout/ColorForms.h"
#include "settings/CRegistry.h"
#include "settings/Conversions.h"

#include "toolkit/Error.h"
#include "toolkit/Menu.h"
#include "toolkit/Shortcut.h"
#include "SwatchlyIdentity.h"

#include <algorithm>
#include <cstdio>

namespace {
const char* const SettingsKey = "\\" SWATCHLY_SETTINGS_KEY;

// Runs with the settings key open; false when it can be neither opened nor made (said on stderr).
template <class F> bool WithSettings(CRegistry& reg, F&& use)
{
    std::string key = SettingsKey;
    try {
        reg.OpenKey(HKEY_LOCAL_MACHINE, key, toolkit::True);
    } catch (const toolkit::RaisedError& error) {
        std::fprintf(stderr, SWATCHLY_COMMAND ": %s The colour is not kept among the recent ones.\n",
                     error.Description.c_str());
        return false;
    }
    use();
    reg.CloseKey();
    return true;
}

// What the window would show: its display mode and its zoom, as stored.
struct Stored {
    bool hex = false;
    int zfact = 10;
};

Stored ReadStored()
{
    Stored s;
    CRegistry reg;
    WithSettings(reg, [&] {
        // A key without values leaves the defaults, RGB and 10. This return ends just the lambda,
        // so WithSettings still closes the key.
        if (reg.MaxValueLength() == 0)
            return;
        s.hex = TextToBoolean(reg.ReadValue("Dmode")).value_or(0) != 0;
        const std::int16_t z = ZFactFromText(reg.ReadValue("ZFact")).value_or(10);
        // A factor out of range falls back to 10, not to the nearer end: 16 gives 10, not 15.
        s.zfact = z >= 5 && z <= 15 ? z : 10;
    });
    return s;
}

std::string ReadoutText(COLORREF c, bool hex)
{
    if (hex)
        return ColorText(c, cfHex);
    // A COLORREF holds red in its lowest byte: 0x0080FF gives 255 128 0.
    return std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string((c >> 16) & 0xFF);
}
} // namespace

toolkit::PickAnywhere PickAnywhereForms()
{
    toolkit::PickAnywhere pick;
    for (int f = cfReadout; f <= LastCopyFormat; ++f)
        pick.Forms.push_back(CopyFormatToText(static_cast<std::int16_t>(f)));
    pick.Default = cfHex;
    // Just the readout form depends on the stored mode, so the others do not open the key.
    pick.Text = [](COLORREF colour, int form) {
        return form == cfReadout ? ReadoutText(colour, ReadStored().hex) : ColorText(colour, form);
    };
    pick.ZoomFactor = [] { return ReadStored().zfact; };
    // Read and written within one open of the key, so a colour another instance kept just before is
    // kept too.
    pick.Keep = [](COLORREF colour) {
        CRegistry reg;
        WithSettings(reg, [&] {
            std::vector<COLORREF> recent = RecentFromText(reg.ReadValue("Recent"));
            KeepRecent(recent, colour);
            reg.WriteValue("Recent", RecentToText(recent));
        });
    };
    return pick;
}

// The shortcuts the menu offers: rarely any desktop's own.
namespace {
const char* const Shortcuts[] = {"Ctrl+Alt+P", "Ctrl+Alt+C", "Ctrl+Shift+Alt+P", "Super+Shift+C", "Ctrl+Alt+F12"};
}

bool Form1::HoldPickShortcut(const std::string& Keys, bool FromMenu)
{
    std::string why;
    if (!toolkit::HoldShortcut(*this, Keys, [this] { PickAnywhere_Click(); }, why)) {
        if (FromMenu)
            toolkit::MsgBox(why);
        else
            std::fprintf(stderr, SWATCHLY_COMMAND ": the shortcut %s is not held: %s\n", Keys.c_str(), why.c_str());
        return false;
    }
    // Reached only on success, so a refused choice leaves both members as they were. Empty Keys,
    // the menu's None, are stored too and count as not held.
    PickShortcut = Keys;
    ShortcutHeld = !Keys.empty();
    return true;
}

// The pick's point becomes the picked point, as a pick's release leaves it: read, kept, and followed by
// the refresh.
void Form1::PickAnywhere_Click()
{
    // The shortcut can arrive while no menu is open, so the checks that ShowMenu makes are needed
    // here as well.
    if (Picking != 0 || About.Visible != toolkit::False)
        return;
    toolkit::StartPickAnywhere(
        *this, [](COLORREF c) { return ColorText(c, cfHex); },
        [this](std::optional<toolkit::PickedPoint> picked) {
            // Without a point, the colour, the readout and the recent list stay as they were.
            if (!picked)
                return;
            CursorPt = picked->Point;
            Sampled.Follow();
            Sampled.Read(picked->Color);
            DoVal();
            Picture2.BackColor = Sampled.PixelColor();
            Shape2.FillColor = Sampled.PixelColor();
            ShowFigures();
            KeepColor();
        });
}

void Form1::AddPickAnywhere(std::vector<toolkit::MenuItem>& Menu)
{
    Menu.push_back(toolkit::MenuSeparator());
    toolkit::MenuItem pick;
    pick.Caption = "&Pick anywhere" + (ShortcutHeld ? "\t" + PickShortcut : std::string());
    pick.Click = [this] { PickAnywhere_Click(); };
    Menu.push_back(std::move(pick));

    toolkit::MenuItem keys;
    keys.Caption = "Pick anywhere &shortcut";
    std::vector<std::string> offered(std::begin(Shortcuts), std::end(Shortcuts));
    // A shortcut outside the table gets a line of its own, so that the one set still has an item
    // to tick.
    if (!PickShortcut.empty() && std::find(offered.begin(), offered.end(), PickShortcut) == offered.end())
        offered.push_back(PickShortcut); // one stored by hand
    offered.push_back("");
    for (const std::string& k : offered) {
        toolkit::MenuItem choice;
        choice.Caption = k.empty() ? "None" : k;
        choice.Checked = k == PickShortcut ? toolkit::True : toolkit::False;
        // k is copied, as offered is gone by the time an item is clicked.
        choice.Click = [this, k] { HoldPickShortcut(k, true); };
        keys.Items.push_back(std::move(choice));
    }
    // Adds a disabled line that only informs. It writes into keys by reference, so it has to be
    // used before keys is moved into Menu.
    const auto note = [&keys](const std::string& text) {
        toolkit::MenuItem line;
        line.Caption = text;
        line.Enabled = toolkit::False;
        keys.Items.push_back(std::move(line));
    };
    if (!PickShortcut.empty() && !ShortcutHeld) {
        keys.Items.push_back(toolkit::MenuSeparator());
        note("Another program holds " + PickShortcut);
    }
    if (const std::string reach = toolkit::ShortcutReach(); !reach.empty()) {
        keys.Items.push_back(toolkit::MenuSeparator());
        note(reach);
    }
    Menu.push_back(std::move(keys));
}
