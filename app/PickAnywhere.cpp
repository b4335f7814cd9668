#include "app/PickAnywhere.h"

#include "readout/ColorForms.h"
#include "settings/CRegistry.h"
#include "settings/Conversions.h"

#include "toolkit/Error.h"
#include "SwatchlyIdentity.h"

#include <iostream>

namespace {
const char* const SettingsKey = "\\" SWATCHLY_SETTINGS_KEY;

// Runs with the settings key open; false when it can be neither opened nor made (said on stderr).
template <class F> bool WithSettings(CRegistry& reg, F&& use)
{
    std::string key = SettingsKey;
    try {
        reg.OpenKey(HKEY_LOCAL_MACHINE, key, toolkit::True);
    } catch (const toolkit::RaisedError& error) {
        std::cerr << SWATCHLY_COMMAND ": " << error.Description << " The colour is not kept among the recent ones.\n";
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
        if (reg.MaxValueLength() == 0)
            return;
        s.hex = TextToBoolean(reg.ReadValue("Dmode")).value_or(0) != 0;
        const std::int16_t z = ZFactFromText(reg.ReadValue("ZFact")).value_or(10);
        s.zfact = z >= 5 && z <= 15 ? z : 10;
    });
    return s;
}

std::string ReadoutText(COLORREF c, bool hex)
{
    if (hex)
        return ColorText(c, cfHex);
    return std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string((c >> 16) & 0xFF);
}
} // namespace

toolkit::PickAnywhere PickAnywhereForms()
{
    toolkit::PickAnywhere pick;
    for (int f = cfReadout; f <= LastCopyFormat; ++f)
        pick.Forms.push_back(CopyFormatToText(static_cast<std::int16_t>(f)));
    pick.Default = cfHex;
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
