/*
 * Builds menu items, hands menus to the backend and turns captions into plain or spoken text. In a
 * caption, a tab parts the left text from the right, and "&" marks the character after it.
 */
#include "toolkit/Menu.h"

#include "toolkit/core/Backend.h"

#include <memory>

namespace toolkit {

MenuItem MenuSeparator()
{
    MenuItem item;
    item.Separator = true;
    return item;
}

void PopupMenu(Form& form, std::vector<MenuItem> items)
{
    // Shared ownership lets the items outlive this call, since the backend returns before a choice
    // is made.
    backend::PopupMenu(form, std::make_shared<const std::vector<MenuItem>>(std::move(items)), std::nullopt);
}

void PopupMenu(Form& form, std::vector<MenuItem> items, float x, float y)
{
    backend::PopupMenu(form, std::make_shared<const std::vector<MenuItem>>(std::move(items)),
                       POINT{backend::Px(x), backend::Px(y)});
}

std::string MenuText(const std::string& caption)
{
    std::string text;
    for (std::size_t i = 0; i < caption.size() && caption[i] != '\t'; ++i) {
        // A lone "&" at the very end is kept.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i; // "&&" is one "&"
        text += caption[i];
    }
    return text;
}

std::string SpokenCaption(const std::string& caption, bool nameRight)
{
    const std::size_t tab = caption.find('\t');
    if (tab == std::string::npos)
        return MenuText(caption);
    const std::string left = MenuText(caption), right = caption.substr(tab + 1);
    const std::string& first = nameRight ? right : left;
    const std::string& second = nameRight ? left : right;
    // An empty side brings no comma; otherwise "&Copy\tCtrl+C" gives "Copy, Ctrl+C", or the
    // reverse with nameRight.
    if (first.empty() || second.empty())
        return first + second;
    return first + ", " + second;
}

} // namespace toolkit
