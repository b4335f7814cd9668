// The conversions of the stored settings texts.
#include "settings/Conversions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each row feeds one stored text to four readers, so the columns show where they part: "12abc" is
// no Boolean but reads as 12, while "true" is a Boolean that holds no number and gives position
// 0.0.
TEST(Conversions, StoredTextsAndWhatEachSettingMakesOfThem)
{
    struct Case {
        std::string Text;
        std::optional<std::int16_t> Boolean;
        bool NumberFound;
        // An empty optional means the text gives no value for that setting. A fraction is rounded
        // before the 16-bit range is checked, so "-32768.5" becomes -32768 and still fits.
        std::optional<std::int16_t> ZFact;
        std::optional<double> Position;
    };
    const std::string huge = "1" + std::string(999, '0'); // 1000 characters, past any double
    const std::vector<Case> cases = {
        {"", std::nullopt, false, std::nullopt, std::nullopt},
        {"true", -1, false, std::nullopt, 0.0},
        {" FALSE ", 0, false, std::nullopt, 0.0},
        {"\tTrUe", -1, false, std::nullopt, 0.0},
        {"1", -1, true, 1, 1.0},
        {"0", 0, true, 0, 0.0},
        {"yes", std::nullopt, false, std::nullopt, 0.0},
        {"7", -1, true, 7, 7.0},
        {"7.5", -1, true, 8, 7.5}, // halves go to the even neighbour
        {"6.5", -1, true, 6, 6.5},
        {"-2.5", -1, true, -2, -2.5},
        {" -15 ", -1, true, -15, -15.0},
        {"99999", -1, true, std::nullopt, 99999.0},
        {"32767.5", -1, true, std::nullopt, 32767.5}, // rounds to 32768
        {"-32768.5", -1, true, -32768, -32768.5},
        {"-1e9", -1, true, std::nullopt, -1e9},
        {"2147483648", -1, true, std::nullopt, std::nullopt},
        {huge, std::nullopt, true, std::nullopt, std::nullopt},
        {"&H10", -1, true, 16, 16.0},
        {"&HFFFF", -1, true, -1, -1.0}, // a 16-bit integer
        {"&o17", -1, true, 15, 15.0},
        {"1 2", std::nullopt, true, 12, 12.0}, // Val skips the blank; the Boolean does not
        {"12abc", std::nullopt, true, 12, 12.0},
        {"1.5e2x", std::nullopt, true, 150, 150.0},
        {".5", -1, true, 0, 0.5},
        {"-", std::nullopt, false, std::nullopt, 0.0},
        {std::string("\x05\0\0", 3), std::nullopt, false, std::nullopt, std::nullopt}, // a REG_DWORD 5's bytes
        {std::string("7\0\0", 3), std::nullopt, true, std::nullopt, std::nullopt},     // a REG_DWORD 0x37's
    };
    for (const Case& c : cases) {
        // The trace is cut to 20 characters because huge would put all 1000 into a failure
        // message.
        SCOPED_TRACE("text \"" + c.Text.substr(0, 20) + "\"");
        EXPECT_EQ(TextToBoolean(c.Text), c.Boolean);
        // Found is what separates "-" from "0": both give position 0.0, but only the second holds
        // a number.
        EXPECT_EQ(Val(c.Text).Found, c.NumberFound);
        EXPECT_EQ(ZFactFromText(c.Text), c.ZFact);
        EXPECT_EQ(PositionFromText(c.Text), c.Position);
    }
}

TEST(Conversions, TheBooleanWordsWrittenAreReadBack)
{
    EXPECT_EQ(BooleanToText(-1), "True");
    EXPECT_EQ(BooleanToText(0), "False");
    // A 1 is written as True as well, and True reads back as -1, so the original number does not
    // survive the round trip.
    EXPECT_EQ(BooleanToText(1), "True");
    EXPECT_EQ(TextToBoolean(BooleanToText(-1)), -1);
    EXPECT_EQ(TextToBoolean(BooleanToText(0)), 0);
}

} // namespace
