// A popup menu in the desktop's own style. The program says what it holds each time it opens one.
#pragma once

#include "toolkit/Controls.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

struct MenuItem {
    // "&" before a letter makes it the item's access key; a tab parts off text shown at the right.
    std::string Caption;
    // What a screen reader says for the item when the caption's two sides do not read as one phrase
    // (a colour's text and its form's name); empty: the caption before the tab, the rest its key.
    std::string AccessibleName;
    Boolean Enabled = True;
    Boolean Checked = False;        // shown with a mark, as one choice of several
    std::optional<COLORREF> Swatch; // a small square of this colour beside the caption
    std::vector<MenuItem> Items;    // not empty: the item opens this submenu
    std::function<void()> Click;
    bool Separator = false;
};
MenuItem MenuSeparator();

// Pops the menu up for the window, at the pointer or with its top-left corner at a point of the window
// (twips), and returns at once. The item the user chooses runs its Click as an event of its own; a menu
// closed without a choice runs nothing. While one menu is open, a request for another is dropped.
void PopupMenu(Form& form, std::vector<MenuItem> items);
void PopupMenu(Form& form, std::vector<MenuItem> items, float x, float y);

// An item's caption as the user reads it: no access-key mark, nothing after a tab.
std::string MenuText(const std::string& caption);
// A caption's two sides as one phrase, the side that says what the item is first: "Hex, #2F6E8D" of
// "#2F6E8D\tHex" (nameRight) or of "Hex\t#2F6E8D"; a side that is empty is left out.
std::string SpokenCaption(const std::string& caption, bool nameRight);

} // namespace toolkit
