#include "app/Form1.h"
#include "settings/CRegistry.h"
#include "settings/Conversions.h"

#include "toolkit/Error.h"

#include <cstdio>
#include <iostream>

using namespace toolkit;

namespace {
const char* const SettingsKey = "\\Software\\Norvane\\Swatchly";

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
    Dmode = 0;
    std::string key = SettingsKey;
    try {
        Reg->OpenKey(HKEY_LOCAL_MACHINE, key, True);
    } catch (const RaisedError& error) {
        // A store that cannot be opened or created must not keep the picker from starting.
        std::cerr << "swatchly: " << error.Description << " Settings will not be kept this time.\n";
        Top = defaultTop;
        Left = defaultLeft;
        ZFact = 10;
        Zoom = True;
        return;
    }
    if (Reg->MaxValueLength() != 0) {
        // A value that is missing or cannot be read takes its own default; the others still apply.
        Top = static_cast<float>(PositionFromText(Reg->ReadValue("Top")).value_or(defaultTop));
        Left = static_cast<float>(PositionFromText(Reg->ReadValue("Left")).value_or(defaultLeft));
        Dmode = TextToBoolean(Reg->ReadValue("Dmode")).value_or(False);
        ZFact = ZFactFromText(Reg->ReadValue("ZFact")).value_or(std::int16_t{10});
        Zoom = TextToBoolean(Reg->ReadValue("Zoom")).value_or(True);
    } else {
        Top = defaultTop;
        Left = defaultLeft;
        Dmode = 0;
        ZFact = 10;
        Zoom = True;
    }
    Reg->CloseKey();
    // A window that no screen shows (a monitor since unplugged) could never be reached again.
    if (!OnSomeScreen(Left, Top, Width, Height)) {
        Top = defaultTop;
        Left = defaultLeft;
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
    Reg->WriteValue("Top", NumberText(top));
    Reg->WriteValue("Left", NumberText(left));
    Reg->WriteValue("Dmode", BooleanToText(Dmode));
    Reg->WriteValue("Zoom", BooleanToText(Zoom));
    Reg->WriteValue("ZFact", std::to_string(ZFact));
    Reg->CloseKey();
}
