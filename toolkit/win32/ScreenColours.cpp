// What Windows says it does to the screen's colours: the device's gamma ramp and its colour profile.
#include "toolkit/ScreenColours.h"
#include "toolkit/core/Ramp.h"
#include "toolkit/win32/Sys.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

namespace toolkit {

namespace {
// The profile every screen has unless the user set another: the standard sRGB one alters nothing.
bool StandardProfile(std::string name)
{
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "srgb color space profile.icm";
}

ScreenAlteration Ask()
{
    ScreenAlteration alteration;
    std::string profile;
    alteration.Profile = win32::sys::ColourProfile(profile) && !profile.empty() && !StandardProfile(profile);
    std::uint16_t ramp[3][256];
    if (win32::sys::GammaRamp(ramp))
        if (const auto table = ramp::TableOf(ramp[0], ramp[1], ramp[2], 256); table && !ramp::Identity(*table)) {
            alteration.Ramp = true;
            alteration.Shown = table;
        }
    return alteration;
}
} // namespace

// The primary screen's, wherever the point: asked again every five seconds at most.
ScreenAlteration AlterationAt(int, int)
{
    static std::chrono::steady_clock::time_point asked{};
    static bool known = false;
    static ScreenAlteration last;
    const auto now = std::chrono::steady_clock::now();
    if (!known || now - asked >= std::chrono::seconds(5)) {
        last = Ask();
        asked = now;
        known = true;
    }
    return last;
}

} // namespace toolkit
