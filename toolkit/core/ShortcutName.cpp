/*
 * Reads a shortcut name from left to right, taking one modifier off the front at each '+' until
 * the last part, which must be the key. A modifier is not required, so "P" alone parses.
 */
#include "toolkit/core/ShortcutName.h"

#include <cctype>
#include <string>

namespace toolkit {

namespace {
bool Named(std::string_view part, std::string_view name)
{
    if (part.size() != name.size())
        return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(part[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}
} // namespace

std::optional<ShortcutKeys> ParseShortcut(std::string_view name)
{
    ShortcutKeys keys;
    while (true) {
        const std::size_t plus = name.find('+');
        const std::string_view part = name.substr(0, plus);
        // No '+' is left, so part is the whole rest. "Ctrl+" ends here with an empty part and is
        // refused.
        if (plus == std::string_view::npos) {
            if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
                keys.key = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
                return keys;
            }
            if (part.size() >= 2 && part.size() <= 3 && (part[0] == 'F' || part[0] == 'f')) {
                const std::string digits(part.substr(1));
                const int n = std::atoi(digits.c_str());
                // Turning the number back into text refuses what atoi lets through: "F05" gives 5
                // and "F1x" gives 1, and neither matches its digits.
                if (n >= 1 && n <= 12 && std::to_string(n) == digits) {
                    keys.function = n;
                    return keys;
                }
            }
            return std::nullopt;
        }
        bool* flag = Named(part, "Ctrl")    ? &keys.ctrl
                     : Named(part, "Shift") ? &keys.shift
                     : Named(part, "Alt")   ? &keys.alt
                     : Named(part, "Super") ? &keys.super
                                            : nullptr;
        // An unknown or empty part has no flag, and a flag already set means a repeated modifier.
        if (!flag || *flag)
            return std::nullopt;
        *flag = true;
        name.remove_prefix(plus + 1);
    }
}

} // namespace toolkit
