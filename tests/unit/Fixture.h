// The program started on the headless backend, as a run would start it.
#pragma once

#include "app/Form1.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/headless/Headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace hl = toolkit::headless;

// Each test gets its own settings folder, so nothing of the user's or another test's is read.
class ConfigFolder {
public:
    ConfigFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "swatchly-unit-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~ConfigFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Store() const { return path_ / "swatchly" / "registry.reg"; }

private:
    std::filesystem::path path_;
};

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
    ConfigFolder config;
    std::unique_ptr<Form1> form;
};
