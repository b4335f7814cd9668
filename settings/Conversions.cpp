/*
 * Turns stored setting texts into values and back. The numeric readers share ReadNumber, which
 * reports through pos where the number ended: Val strips blanks first and takes whatever number
 * leads the text, while TextToBoolean insists that the number be the whole text. ZFactFromText and
 * PositionFromText build on Val and add their ranges. The word readers trim blanks and compare
 * with fixed words. Readers that can refuse a text return nullopt, leaving the default to the
 * caller; RecentFromText skips bad words instead.
 */
#include "settings/Conversions.h"
#include "readout/ColorForms.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

bool IsDigitIn(char c, int radix)
{
    if (radix == 8)
        return c >= '0' && c <= '7';
    if (radix == 16)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return c >= '0' && c <= '9';
}

// Expects a character that IsDigitIn accepted. Setting bit 0x20 folds capitals to small letters,
// so 'F' becomes 'f' and gives 15.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A number at the start of s; pos ends after it. &H and &O give the platform's integer types: up
// to 16 bits as a 16-bit integer, up to 32 bits as a 32-bit one, so &HFFFF is -1.
LeadingNumber ReadNumber(std::string_view s, std::size_t& pos)
{
    pos = 0;
    if (s.size() >= 2 && s[0] == '&' && (Lower(s[1]) == 'h' || Lower(s[1]) == 'o')) {
        int radix = Lower(s[1]) == 'h' ? 16 : 8;
        std::size_t i = 2;
        std::uint64_t n = 0;
        bool overflow = false;
        for (; i < s.size() && IsDigitIn(s[i], radix); ++i) {
            n = n * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(DigitValue(s[i]));
            // Once set, the flag stays: in a long run of digits n can wrap round its 64 bits and
            // look small again.
            overflow = overflow || n > 0xFFFFFFFFull;
        }
        if (i == 2)
            return {};
        pos = i;
        if (overflow)
            return {HUGE_VAL, true};
        // The cast goes through the signed type of the same width: &H8000 becomes -32768, while
        // &H10000 needs more than 16 bits and stays 65536.
        if (n <= 0xFFFF)
            return {static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(n))), true};
        return {static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(n))), true};
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::string digits; // mantissa digits, for from_chars
    // Counted for the out-of-range case below: integer digits from the first nonzero one on, and
    // zeros between the point and the first nonzero digit. 0012 counts 2 digits, 0.001 counts 2
    // zeros.
    long long intDigits = 0, leadingFractionZeros = 0;
    bool significant = false;
    std::size_t count = 0;
    for (; i < s.size() && IsDigitIn(s[i], 10); ++i, ++count) {
        digits.push_back(s[i]);
        if (s[i] != '0' || significant) {
            significant = true;
            ++intDigits;
        }
    }
    if (i < s.size() && s[i] == '.') {
        digits.push_back('.');
        for (++i; i < s.size() && IsDigitIn(s[i], 10); ++i, ++count) {
            digits.push_back(s[i]);
            if (!significant) {
                if (s[i] == '0')
                    ++leadingFractionZeros;
                else
                    significant = true;
            }
        }
    }
    if (count == 0)
        return {};
    long long exponent = 0;
    if (i < s.size() && (Lower(s[i]) == 'e' || Lower(s[i]) == 'd')) { // D is the double-precision form
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            negativeExponent = s[j++] == '-';
        std::size_t first = j;
        // Capped so that a long run of exponent digits cannot overflow; the cap is still far
        // beyond a double's range.
        for (; j < s.size() && IsDigitIn(s[j], 10); ++j)
            exponent = std::min(exponent * 10 + (s[j] - '0'), 1000000000LL);
        // An e with no digits after it is not part of the number: i still points at it, so 5e+
        // reads as 5 with pos 1.
        if (j > first) {
            if (negativeExponent)
                exponent = -exponent;
            i = j;
        } else {
            exponent = 0;
        }
    }
    pos = i;
    if (digits == ".")
        return {};
    // Gives the text digits on both sides of a point: .5 becomes 0.5e0 and 5. becomes 5.0e0. The
    // sign is applied only at the end.
    if (digits.front() == '.')
        digits.insert(digits.begin(), '0');
    if (digits.back() == '.')
        digits.push_back('0');
    digits += 'e';
    digits += std::to_string(exponent);
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which, from where the first significant digit stands.
        long long magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
        // 1e400 has magnitude 1 + 400, so it becomes infinite; 0.001e-400 has -2 - 400, so it
        // becomes 0.
        value = significant && magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return {negative ? -value : value, true};
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, whose floor is -3, gives -2.
// An infinity makes d a NaN, fails both comparisons and comes back infinite.
double RoundHalfEven(double x)
{
    double f = std::floor(x);
    double d = x - f;
    if (d > 0.5)
        return f + 1;
    if (d < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

} // namespace

LeadingNumber Val(std::string_view text)
{
    // Val skips blanks, tabs and line feeds wherever they stand, so "1 2" reads as 12.
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            s.push_back(c);
    std::size_t pos = 0;
    return ReadNumber(s, pos);
}

std::optional<std::int16_t> TextToBoolean(std::string_view text)
{
    std::string_view t = TrimBlanks(text);
    if (EqualsNoCase(t, "true"))
        return -1;
    if (EqualsNoCase(t, "false"))
        return 0;
    std::size_t pos = 0;
    // Called directly, not through Val, so blanks inside still count: "1 2" stops at pos 1 and is
    // refused.
    LeadingNumber n = ReadNumber(t, pos);
    // The whole text must be the number, and the number must be one.
    if (!n.Found || pos != t.size() || !std::isfinite(n.Value))
        return std::nullopt;
    return n.Value != 0 ? -1 : 0;
}

std::string BooleanToText(std::int16_t value) { return value != 0 ? "True" : "False"; }

std::optional<std::int16_t> ZFactFromText(std::string_view text)
{
    if (text.empty() || text.find('\0') != std::string_view::npos) // not text, as for a position
        return std::nullopt;
    LeadingNumber n = Val(text);
    if (!n.Found)
        return std::nullopt;
    double r = RoundHalfEven(n.Value);
    // Checked after rounding: 32767.5 becomes 32768 and is refused, while -32768.5 becomes -32768
    // and passes. An infinity fails here too, before the cast.
    if (!(r >= -32768.0 && r <= 32767.0))
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

namespace {
// Stored words: a new form takes a new word, and the words of old forms never change.
const char* const FormatWords[] = {"readout", "hex",   "hexdigits", "rgb",   "rgblist", "hsl",      "hsv",  "cmyk",
                                   "float",   "colorref", "cssrgb",  "csshsl", "oklch",  "oklab", "hexalpha", "argb"};
// Catches a word added or missing without a matching LastCopyFormat, but not two words swapped: a
// word's place in the list is its format number.
static_assert(std::size(FormatWords) == LastCopyFormat + 1);
} // namespace

std::string CopyFormatToText(std::int16_t format)
{
    return format >= 0 && format <= LastCopyFormat ? FormatWords[format] : FormatWords[cfReadout];
}

std::optional<std::int16_t> CopyFormatFromText(std::string_view text)
{
    const std::string_view word = TrimBlanks(text);
    for (int f = 0; f <= LastCopyFormat; ++f)
        if (EqualsNoCase(word, FormatWords[f]))
            return static_cast<std::int16_t>(f);
    return std::nullopt;
}

std::optional<std::int16_t> SampleSizeFromText(std::string_view text)
{
    const std::string_view word = TrimBlanks(text);
    // Compared as text, so "03" is refused.
    if (word == "1" || word == "3" || word == "5")
        return static_cast<std::int16_t>(word[0] - '0');
    return std::nullopt;
}

std::string RecentToText(const std::vector<std::uint32_t>& colours)
{
    std::string text;
    for (const std::uint32_t c : colours) {
        if (!text.empty())
            text += ' ';
        text += ColorText(c, cfHex);
    }
    return text;
}

std::vector<std::uint32_t> RecentFromText(std::string_view text)
{
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> colours;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ','))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',')
            ++i;
        const std::string_view word = text.substr(start, i - start);
        // Separators at the end of the text leave an empty word, which the length test drops.
        if (word.size() != 7 || word[0] != '#')
            continue;
        std::uint32_t rgb = 0;
        bool hex = true;
        for (std::size_t k = 1; k < 7 && hex; ++k) {
            hex = IsDigitIn(word[k], 16);
            rgb = rgb << 4 | static_cast<std::uint32_t>(hex ? DigitValue(word[k]) : 0);
        }
        // #FF8000 makes rgb 0xFF8000. The green and blue arguments still carry the higher bits,
        // which RGB drops by keeping the low byte of each.
        if (hex)
            colours.push_back(RGB(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8), static_cast<int>(rgb)));
    }
    // Kept from the oldest on, as they came to be.
    for (auto it = colours.rbegin(); it != colours.rend(); ++it)
        KeepRecent(kept, *it);
    return kept;
}

std::optional<double> PositionFromText(std::string_view text)
{
    // A NUL inside is no text at all but a value of another type (a REG_DWORD's bytes, say).
    if (text.empty() || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Found is not looked at, so text with no number gives 0; an overflow comes as an infinity and
    // fails the range.
    double v = Val(text).Value;
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return std::nullopt;
    return v;
}
