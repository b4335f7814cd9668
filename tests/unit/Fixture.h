// The program started on the headless backend, as a run would start it.
#pragma once

#include "ConfigHome.h"
#include "app/Form1.h"
#include "settings/CRegistry.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/headless/Headless.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace hl = toolkit::headless;

// Every screen pixel a colour of its own, none of them black (what lies off the screen reads as), so a
// read of the wrong pixel shows.
inline COLORREF Unique(int x, int y) { return RGB(x & 0xFF, y & 0xFF, 0x40 | ((x >> 8) << 2) | (y >> 8)); }
inline void PaintUnique()
{
    auto& s = hl::Screen();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.Set(x, y, Unique(x, y));
}

// Values written into the program's settings key before a start, and one read back after it.
inline void StoreSettings(const std::map<std::string, std::string>& values)
{
    CRegistry reg;
    std::string key = "Software\\Norvane\\Swatchly";
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, toolkit::True);
    for (const auto& [name, value] : values)
        reg.WriteValue(name, value);
    reg.CloseKey();
}
inline std::string StoredSetting(const std::string& name)
{
    CRegistry reg;
    std::string key = "Software\\Norvane\\Swatchly";
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, toolkit::False);
    return reg.ReadValue(name);
}

class Started : public ::testing::Test {
protected:
    void SetUp() override
    {
        hl::Reset();
        contextsBefore = toolkit::gdi::LiveScreenContexts();
        Launch();
    }
    void Launch()
    {
        form = std::make_unique<Form1>();
        hl::Start(*form);
        ASSERT_FALSE(hl::Result().ended) << (hl::Result().error ? hl::Result().error->Description : "");
    }
    void MoveTo(int x, int y) { hl::MoveTo(*form, x, y); }
    void PressOn(toolkit::Control& c, std::int16_t button = 1)
    {
        const POINT p = hl::Centre(*form, c);
        MoveTo(p.x, p.y);
        hl::Press(*form, button);
    }
    void Release(std::int16_t button = 1) { hl::Release(*form, button); }
    void Click(toolkit::Control& c) { hl::Click(*form, c); }

    // Screen contexts this test holds now.
    int Contexts() const { return toolkit::gdi::LiveScreenContexts() - contextsBefore; }

    int contextsBefore = 0;
    ConfigHome config; // each test has its own settings folder: nothing of the user's is read
    std::unique_ptr<Form1> form;
};
