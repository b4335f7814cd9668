// A shortcut by its name ("Ctrl+Alt+P"), as every backend reads it.
#pragma once

#include <optional>
#include <string_view>

namespace toolkit {

struct ShortcutKeys {
    bool ctrl = false, shift = false, alt = false, super = false;
    char key = 0;      // a letter (upper case) or a digit; 0 for a function key
    int function = 0;  // 1 to 12 for F1 to F12
};
// Ctrl, Shift, Alt and Super in any case, each at most once, joined by '+', then the key; nothing for a
// name that is no shortcut.
std::optional<ShortcutKeys> ParseShortcut(std::string_view name);

} // namespace toolkit
