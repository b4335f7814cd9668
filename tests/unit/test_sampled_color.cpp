// The sampled colour's rules on their own: what a read, a failed read, a recall and a new look at the
// screen leave to show, to copy and to keep.
#include "readout/SampledColor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {
constexpr COLORREF A = RGB(10, 20, 30), B = RGB(200, 100, 50);

struct Step {
    enum { Read, Lost, Recall, Follow } what;
    COLORREF value = 0;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
    COLORREF shown;
    bool unread, recalled, known, everRead;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Rules : public ::testing::TestWithParam<Case> {};
} // namespace

TEST_P(Rules, WhatIsLeftToShowCopyAndKeep)
{
    const Case& c = GetParam();
    SampledColor sampled;
    for (const Step& s : c.steps) {
        switch (s.what) {
        case Step::Read:
            EXPECT_EQ(sampled.Read(s.value), s.value != CLR_INVALID);
            break;
        case Step::Lost:
            sampled.Lost();
            break;
        case Step::Recall:
            sampled.Recall(s.value);
            break;
        case Step::Follow:
            sampled.Follow();
            break;
        }
    }
    EXPECT_EQ(sampled.PixelColor(), c.shown);
    EXPECT_EQ(sampled.Unread(), c.unread);
    EXPECT_EQ(sampled.Recalled(), c.recalled);
    EXPECT_EQ(sampled.Known(), c.known);
    EXPECT_EQ(sampled.EverRead(), c.everRead);
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sampled, Rules,
    ::testing::Values(
        // The start's black is shown and copied, but nothing read it: it is not kept.
        Case{"start", {}, 0, false, false, false, false},
        Case{"read", {{Step::Read, A}}, A, false, false, true, true},
        // A read that fails is no colour: the last good one stays for the swatches, unread.
        Case{"failed read keeps the last", {{Step::Read, A}, {Step::Read, CLR_INVALID}}, A, true, false, false, true},
        Case{"failed read before any", {{Step::Read, CLR_INVALID}}, 0, true, false, false, false},
        Case{"lost keeps the last", {{Step::Read, A}, {Step::Lost}}, A, true, false, false, true},
        Case{"read again after a loss", {{Step::Read, A}, {Step::Lost}, {Step::Read, B}}, B, false, false, true, true},
        Case{"lost at the start, then read", {{Step::Lost}, {Step::Read, A}}, A, false, false, true, true},
        // A recalled colour was read once: known and kept, and held until the screen is read again.
        Case{"recall over a loss", {{Step::Read, A}, {Step::Lost}, {Step::Recall, B}}, B, false, true, true, true},
        Case{"recall at the start", {{Step::Recall, B}}, B, false, true, true, true},
        Case{"follow ends the recall", {{Step::Recall, B}, {Step::Follow}}, B, false, false, true, true},
        Case{"follow reads nothing", {{Step::Lost}, {Step::Follow}}, 0, true, false, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
// clang-format on

TEST(SampledColor, HowManyPixelsTheColourIsTheMeanOfFollowsTheColourShown)
{
    SampledColor sampled;
    EXPECT_EQ(sampled.Taken(), 1);
    sampled.Read(A, 9);
    EXPECT_EQ(sampled.Taken(), 9);
    sampled.Read(CLR_INVALID, 1); // a failed read keeps the colour, and what it was the mean of
    EXPECT_EQ(sampled.Taken(), 9);
    sampled.Read(B, 6);
    EXPECT_EQ(sampled.Taken(), 6);
}
