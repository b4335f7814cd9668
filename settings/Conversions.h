// The text forms of the persisted settings, as the platform converts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The leading number in a text, read the way the platform's Val reads it.
struct LeadingNumber {
    double Value = 0; // 0 when there is none; +-HUGE_VAL when it overflows
    bool Found = false;
};

LeadingNumber Val(std::string_view text);

// "True" / "False" in any case with blanks around them, or a number (0 is false, any other true).
// -1 or 0; nothing for text that is neither.
std::optional<std::int16_t> TextToBoolean(std::string_view text);

// The platform's text for a Boolean: "True" for any nonzero value, "False" for 0.
std::string BooleanToText(std::int16_t value);

// The leading number, rounded half to even into a 16-bit integer. Nothing when the text is empty,
// holds no leading number, or the result does not fit.
std::optional<std::int16_t> ZFactFromText(std::string_view text);

// The copy form (CopyFormats) as a word of its own ("readout", "hex", "hsl" ...), and back from the
// word in any case with blanks around it; nothing for text that names no form.
std::string CopyFormatToText(std::int16_t format);
std::optional<std::int16_t> CopyFormatFromText(std::string_view text);

// Recent colours (COLORREFs, the newest first) as "#RRGGBB" codes parted by blanks, and back. A word
// that is no code is passed over, so one bad entry costs only itself; the rest keep their order, with
// no two alike in a row and at most RecentLimit of them.
std::string RecentToText(const std::vector<std::uint32_t>& colours);
std::vector<std::uint32_t> RecentFromText(std::string_view text);

// A window edge: the leading number (0 when there is none). Nothing when the text is empty or the
// number lies outside the 32-bit signed range.
std::optional<double> PositionFromText(std::string_view text);

// The side of the square a sample takes the mean of, as stored: "1", "3" or "5" with blanks around it.
// Nothing for any other text.
std::optional<std::int16_t> SampleSizeFromText(std::string_view text);
