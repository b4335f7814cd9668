#include "app/Form1.h"
#include "readout/ColorForms.h"
#include "settings/CRegistry.h"
#include "settings/Conversions.h"

#include "toolkit/Error.h"
#include "SwatchlyIdentity.h"

#include <algorithm>
#include <cstdio>

using namespace toolkit;

namespace {
const char* const SettingsKey = "\\" SWATCHLY_SETTINGS_KEY;
// What a first start uses, and what takes the place of a setting that is missing or cannot be read;
// the window's place defaults to the centre of the primary screen.
constexpr Boolean DefaultDmode = False;
constexpr std::int16_t DefaultZFact = 10;
constexpr Boolean DefaultZoom = True;
constexpr std::int16_t DefaultCopyFormat = 0;

// What a list of recent colours gained on top of the one it grew from: each keep puts a colour in
// front, so the rest is the older list's beginning.
std::vector<COLORREF> KeptSince(const std::vector<COLORREF>& now, const std::vector<COLORREF>& before)
{
    const std::size_t n = now.size();
    for (std::size_t k = n > before.size() ? n - before.size() : 0; k < n; ++k)
        if (std::equal(now.begin() + static_cast<std::ptrdiff_t>(k), now.end(), before.begin()))
            return {now.begin(), now.begin() + static_cast<std::ptrdiff_t>(k)};
    return now;
}

std::string NumberText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}
} // namespace

void Form1::LoadSettings()
{
    // The top-left corner at the centre of the (primary) screen.
    const float defaultTop = ScreenTop() + ScreenHeight() / 2, defaultLeft = ScreenLeft() + ScreenWidth() / 2;
    // Each setting starts at its default; a value the key holds and that reads as one replaces it.
    Top = defaultTop;
    Left = defaultLeft;
    Dmode = DefaultDmode;
    ZFact = DefaultZFact;
    Zoom = DefaultZoom;
    std::string key = SettingsKey;
    try {
        Reg->OpenKey(HKEY_LOCAL_MACHINE, key, True);
    } catch (const RaisedError& error) {
        // A store that cannot be opened or created must not keep the picker from starting.
        std::fprintf(stderr, SWATCHLY_COMMAND ": %s Settings will not be kept this time.\n", error.Description.c_str());
        return;
    }
    if (Reg->MaxValueLength() != 0) {
        // Stored at 15 twips to a device pixel whatever the scale: the same place on the screen.
        if (const auto top = PositionFromText(Reg->ReadValue("Top")))
            Top = FromStoredTwips(static_cast<float>(*top));
        if (const auto left = PositionFromText(Reg->ReadValue("Left")))
            Left = FromStoredTwips(static_cast<float>(*left));
        Dmode = TextToBoolean(Reg->ReadValue("Dmode")).value_or(DefaultDmode);
        ZFact = ZFactFromText(Reg->ReadValue("ZFact")).value_or(DefaultZFact);
        // Each tick reads a square this wide: only what the zoom buttons can reach is taken.
        if (ZFact < 5 || ZFact > 15)
            ZFact = DefaultZFact;
        Zoom = TextToBoolean(Reg->ReadValue("Zoom")).value_or(DefaultZoom);
        CopyFormat = CopyFormatFromText(Reg->ReadValue("CopyFormat")).value_or(DefaultCopyFormat);
        RecentColors = RecentFromText(Reg->ReadValue("Recent"));
        // Held at Load, which says so when it cannot be; "None" for none.
        if (const std::string keys = Reg->ReadValue("PickShortcut"); !keys.empty())
            PickShortcut = keys == "None" ? "" : keys;
        SampleSize = SampleSizeFromText(Reg->ReadValue("Sample")).value_or(1);
    }
    RecentSeen = RecentColors;
    RecentCleared = false;
    Reg->CloseKey();
    // A window that no screen shows (a monitor since unplugged) could never be reached again.
    if (!OnSomeScreen(Left, Top, Width, Height)) {
        Top = defaultTop;
        Left = defaultLeft;
        return;
    }
    // A sliver on a monitor is too little to take hold of by the background: the window comes wholly
    // onto the monitor that shows the most of it. The width is the one the layout will give it.
    const float width = Zoom == True ? 2100.0f : 1050.0f, height = Height;
    const MonitorArea m = NearestMonitor(Left, Top, width, height);
    const float shownWidth = std::min(Left + width, m.Left + m.Width) - std::max(Left.Get(), m.Left);
    const float shownHeight = std::min(Top + height, m.Top + m.Height) - std::max(Top.Get(), m.Top);
    if (shownWidth < width / 3 || shownHeight < height / 3) {
        Left = std::max(m.Left, std::min(Left.Get(), m.Left + m.Width - width));
        Top = std::max(m.Top, std::min(Top.Get(), m.Top + m.Height - height));
    }
}

void Form1::SaveSettings()
{
    std::string key = SettingsKey;
    Reg->OpenKey(HKEY_LOCAL_MACHINE, key, True);
    // Ended in the middle of a pick, the window stands beside the pointer only for the pick: keep
    // where the user left it.
    const float top = Picking != 0 ? static_cast<float>(SavedTop) : Top.Get();
    const float left = Picking != 0 ? SavedLeft : Left.Get();
    Reg->WriteValue("Top", NumberText(ToStoredTwips(top)));
    Reg->WriteValue("Left", NumberText(ToStoredTwips(left)));
    Reg->WriteValue("Dmode", BooleanToText(Dmode));
    Reg->WriteValue("Zoom", BooleanToText(Zoom));
    Reg->WriteValue("ZFact", std::to_string(ZFact));
    Reg->WriteValue("CopyFormat", CopyFormatToText(CopyFormat));
    // The store as it is now, read under the same open as the write: another instance's colours stay,
    // this window's go on top, the oldest first.
    const std::vector<COLORREF> stored = RecentFromText(Reg->ReadValue("Recent"));
    std::vector<COLORREF> recent = RecentCleared ? KeptSince(stored, RecentSeen) : stored;
    const std::vector<COLORREF> mine = RecentCleared ? RecentColors : KeptSince(RecentColors, RecentSeen);
    for (auto c = mine.rbegin(); c != mine.rend(); ++c)
        KeepRecent(recent, *c);
    RecentColors = recent;
    RecentSeen = recent;
    RecentCleared = false;
    Reg->WriteValue("Recent", RecentToText(RecentColors));
    Reg->WriteValue("PickShortcut", PickShortcut.empty() ? "None" : PickShortcut);
    Reg->WriteValue("Sample", std::to_string(SampleSize));
    Reg->CloseKey();
}
