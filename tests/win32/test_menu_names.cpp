// The popup menu's items as the system's menu reader finds them: a name of the program's, in an
// MSAAMENUINFO at the start of the item's data, where the two sides of a caption do not read as one
// phrase; the system's own reading (the text before the tab, the rest its key) everywhere else; and the
// swatches still drawn beside their items.
#include "toolkit/win32/SysInternal.h"

#include <gtest/gtest.h>

#include <oleacc.h>

#include <string>
#include <vector>

namespace sys = toolkit::win32::sys;

namespace {

struct Item {
    std::string text;
    ULONG_PTR data = 0;
};

std::vector<Item> Items(HMENU menu)
{
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_DATA;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        if (GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info))
            items.push_back(Item{text, info.dwItemData});
    }
    return items;
}

// What a reader says for the item's data: empty when it holds no name of the program's.
std::wstring SpokenName(ULONG_PTR data)
{
    const auto* info = reinterpret_cast<const MSAAMENUINFO*>(data);
    if (!info || info->dwMSAASignature != static_cast<DWORD>(MSAA_MENU_SIG))
        return {};
    return std::wstring(info->pszWText, info->cchWText);
}

bool SwatchMeasured(ULONG_PTR data)
{
    MEASUREITEMSTRUCT m{};
    m.CtlType = ODT_MENU;
    m.itemData = data;
    return sys::MeasureMenuItem(reinterpret_cast<LPARAM>(&m));
}

} // namespace

TEST(MenuNames, AColoursItemIsReadAsItsFormAndValueACommandAsTheSystemReadsIt)
{
    sys::MenuEntry colour;
    colour.text = "#2F6E8D\tHex";
    colour.spoken = "Hex, #2F6E8D";
    colour.swatch = true;
    colour.colour = RGB(0x2F, 0x6E, 0x8D);
    colour.id = 1;
    sys::MenuEntry named; // a name with no swatch
    named.text = "rgb(47 110 141)\tCSS rgb";
    named.spoken = "CSS rgb, rgb(47 110 141)";
    named.id = 2;
    sys::MenuEntry command;
    command.text = "E&xit Swatchly\tCtrl+Q";
    command.id = 3;
    sys::MenuEntry recent; // a submenu of swatches alone
    recent.text = "&Recent colours";
    sys::MenuEntry kept;
    kept.text = "#C82828";
    kept.swatch = true;
    kept.colour = RGB(200, 40, 40);
    kept.id = 4;
    recent.entries = {kept};

    HMENU menu = static_cast<HMENU>(sys::BuildMenu({colour, named, command, recent}));
    ASSERT_NE(menu, nullptr);
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "#2F6E8D\tHex") << "the caption shown stays as it was";
    EXPECT_EQ(SpokenName(items[0].data), L"Hex, #2F6E8D");
    EXPECT_EQ(SpokenName(items[1].data), L"CSS rgb, rgb(47 110 141)");
    EXPECT_EQ(items[2].data, 0u) << "a command keeps the system's reading, its key beside its name";
    EXPECT_TRUE(SwatchMeasured(items[0].data));
    EXPECT_FALSE(SwatchMeasured(items[1].data)) << "named, but with no swatch";
    const std::vector<Item> sub = Items(GetSubMenu(menu, 3));
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(SpokenName(sub[0].data), L"");
    EXPECT_TRUE(SwatchMeasured(sub[0].data));
    const ULONG_PTR gone = items[0].data;
    sys::FreeMenu(menu);
    EXPECT_FALSE(SwatchMeasured(gone)) << "the data of a menu freed is never followed";
}
