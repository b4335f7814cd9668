/*
 * Works out one scale factor from a snapshot of settings passed in, reading neither the live
 * environment nor the display itself. Text values become numbers through one strict parser that
 * yields nothing for unusable input, so each lookup falls through to the next source and finally
 * to a factor of 1 or 96 DPI. A separate entry point extracts the DPI from resource text, in the
 * form the settings' own DPI field takes.
 */
#include "toolkit/qt/DesktopScale.h"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace toolkit::qt {

namespace {
// Blanks around the number are accepted, anything else after it is not: "1.5 " gives 1.5, "1.5x"
// nothing. Zero, negative and non-finite values count as unset too.
std::optional<double> Number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (!end || *end != '\0' || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// The pieces of text between the separators, as getline gives them: none after a last separator. No
// stream: the first of a run sets up the C++ locale, pages a start need not touch.
std::vector<std::string> Pieces(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        pieces.emplace_back(text.substr(0, end));
        // An empty piece between two separators is kept, so in "1;;2" the 2 stays at index 2,
        // which lookup by screen place relies on.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return pieces;
}

std::optional<std::string> Setting(const DesktopSettings& s, const char* name)
{
    const auto it = s.environment.find(name);
    if (it == s.environment.end())
        return std::nullopt;
    return it->second;
}

double Rounded(double factor, const std::string& policy)
{
    if (policy == "Round")
        return std::round(factor);
    if (policy == "Ceil")
        return std::ceil(factor);
    if (policy == "Floor")
        return std::floor(factor);
    // Exactly half goes down here: 1.5 gives 1 and 1.75 gives 2, while Round takes 1.5 to 2.
    if (policy == "RoundPreferFloor")
        return factor - std::floor(factor) <= 0.5 ? std::floor(factor) : std::ceil(factor);
    return factor; // PassThrough, Qt's own default
}

// The screen's entry in "name=factor;name=factor" or "factor;factor".
std::optional<double> ScreenFactor(const DesktopSettings& s, const std::string& factors)
{
    const std::vector<std::string> entries = Pieces(factors, ';');
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const std::string& entry = entries[static_cast<std::size_t>(i)];
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            if (i == s.screenIndex)
                return Number(entry);
        } else if (entry.substr(0, eq) == s.screenName) {
            // The first entry with this name decides; if its value is unusable, the caller falls
            // back to the DPI.
            return Number(entry.substr(eq + 1));
        }
    }
    return std::nullopt;
}
} // namespace

double DesktopScale(const DesktopSettings& s)
{
    const double global = Number(Setting(s, "QT_SCALE_FACTOR").value_or("")).value_or(1.0);
    const std::string policy = Setting(s, "QT_SCALE_FACTOR_ROUNDING_POLICY").value_or("PassThrough");
    std::optional<double> screen;
    if (const auto factors = Setting(s, "QT_SCREEN_SCALE_FACTORS"))
        screen = ScreenFactor(s, *factors);
    // A factor found for the screen skips both the DPI and the rounding.
    if (!screen && Setting(s, "QT_ENABLE_HIGHDPI_SCALING").value_or("1") != "0") {
        double dpi = 96;
        if (Number(Setting(s, "QT_USE_PHYSICAL_DPI").value_or("")).value_or(0) >= 1 && s.physicalDpi > 0)
            dpi = std::round(s.physicalDpi);
        else if (const auto forced = Number(Setting(s, "QT_FONT_DPI").value_or("")))
            dpi = *forced;
        else if (s.xftDpi && *s.xftDpi > 0)
            dpi = *s.xftDpi;
        screen = Rounded(dpi / 96.0, policy);
    }
    // With QT_SCALE_FACTOR 2, Xft.dpi 144 and no other setting, 144 / 96 is 1.5 and the result 3.
    return global * screen.value_or(1.0);
}

std::optional<double> XftDpi(const std::string& resources)
{
    std::optional<double> dpi;
    for (const std::string& line : Pieces(resources, '\n')) {
        const std::string key = "Xft.dpi:";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        // For a value of blanks alone the search gives npos, which erases it all, and Number then
        // returns nothing.
        value.erase(0, value.find_first_not_of(" \t"));
        dpi = Number(value); // the last one stands, as in the resource database
    }
    return dpi;
}

} // namespace toolkit::qt
