/*
 * Turns registry text into a Tree and back, and converts single values between the ANSI form
 * callers use and the form the tree holds. ParseText decodes the bytes, splits them into lines and
 * hands these to Parser, which adds keys through EnsureKey and fills them with Set for values and
 * Keep for lines it could not read. FormatText walks the same tree and places the kept lines among
 * the values again. Both sides drop the keys that Implied names, and both depend on the tree being
 * keyed by folded paths. ValueFromAnsi picks a value's stored form, and AnsiData undoes it.
 */
#include "toolkit/registry/RegText.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace toolkit::registry {

namespace {

// CanonicalRoot returns views of these literals, so its results stay valid for the life of the
// program.
constexpr std::array<std::string_view, 5> kRoots = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                    "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// A REG_SZ longer than this is written as hex, which wraps, so no line comes near the reader's limit.
constexpr std::size_t kMaxQuotedData = 32768;

// Bytes of 0x80 and above pass unchanged, so UTF-8 sequences are not disturbed and no locale plays
// a part.
char AsciiFold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Callers test for a negative result, since 0 is a proper digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiFold(text[i]) != AsciiFold(prefix[i]))
            return false;
    return true;
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Does not reject surrogates, which is what lets FileText keep a lone one. Example: 0xE9 gives
// 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// One UTF-8 character at text[i]: its code point and length, or a length of 0 when the bytes there
// are no UTF-8.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp)
{
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    // Lead bytes C0 and C1 could only spell characters that fit in one byte, and those above F4
    // lie past the last code point, so they fail here together with stray continuation bytes. min
    // is the smallest code point that needs the length chosen.
    if (b >= 0xC2 && b <= 0xDF)
        cp = b & 0x1F, extra = 1, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        cp = b & 0x0F, extra = 2, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        cp = b & 0x07, extra = 3, min = 0x10000;
    else
        return 0;
    // i + extra is the index of the last byte needed; a sequence cut off by the end of the text
    // counts as no UTF-8.
    if (i + extra >= text.size())
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, values past Unicode's end and surrogates. cp has been changed by
    // now, so callers must look at the returned length before they use it.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

// How many UTF-16 units the registry would count for a name; a byte that is no UTF-8 counts as one.
std::size_t Utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = DecodeUtf8(text, i, cp);
        // A code point from 0x10000 up takes a surrogate pair, hence two units.
        units += n > 0 && cp >= 0x10000 ? 2 : 1;
        i += n > 0 ? n : 1;
    }
    return units;
}

// Little-endian. The caller must make sure that i + 1 is inside bytes; the casts through unsigned
// char stop a high byte from being sign-extended.
unsigned UnitAt(std::string_view bytes, std::size_t i)
{
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
}

// The file as UTF-8 text. A UTF-16LE file with its mark, as the editor itself writes, is converted;
// a lone surrogate there is kept in the same three-byte form a paired one would take.
bool FileText(std::string_view raw, std::string& text, std::string& error)
{
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
        if (raw.size() % 2 != 0) {
            error = "odd number of bytes in UTF-16 text";
            return false;
        }
        text.reserve(raw.size());
        for (std::size_t i = 2; i < raw.size(); i += 2) {
            char32_t unit = UnitAt(raw, i);
            // The bound makes sure a whole unit follows. Example: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600, and the extra step of i passes the low half.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < raw.size()) {
                char32_t low = UnitAt(raw, i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            AppendUtf8(text, unit);
        }
        return true;
    }
    // The mark has to go, or the first line would not equal the header.
    if (raw.substr(0, 3) == "\xEF\xBB\xBF")
        raw.remove_prefix(3);
    // The bytes are not checked here, so those that are no UTF-8 reach the tree unchanged.
    text = raw;
    return true;
}

// The types whose data is recoded between ANSI and UTF-16LE; data of other types passes byte for
// byte.
bool IsTextType(DWORD type) { return type == REG_SZ || type == kRegExpandSz || type == kRegMultiSz; }

// Each ANSI byte is one UTF-16 unit, Latin-1 being the code page.
std::string Utf16FromAnsi(std::string_view ansi)
{
    std::string bytes;
    bytes.reserve(ansi.size() * 2);
    for (char c : ansi) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// A REG_SZ of the program's that reads back the same from a quoted text.
bool Quotable(std::string_view data)
{
    // A quoted text implies exactly one terminator, which AnsiData puts back. Data without one, or
    // with no bytes at all, would come back longer, so it is written as hex.
    if (data.empty() || data.back() != '\0' || data.size() - 1 > kMaxQuotedData)
        return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        // A line feed inside the quotes would split the line for the reader. An inner null is
        // caught here too, so data holding several strings goes to hex.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return false;
    }
    return true;
}

// Working byte by byte is enough, because neither escaped character can occur inside a multi-byte
// UTF-8 sequence. Example: C:\a becomes "C:\\a".
void AppendQuoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendHexList(std::string& line, std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // AppendValue passes a line that starts at "hex", so the value's name does not count towards
    // the width.
    std::size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            line.push_back(',');
            // The break comes after a comma because HexList accepts a continuation backslash
            // nowhere else. With "hex:" in front, 24 bytes make 4 + 72 = 76 characters and stay;
            // the 25th makes 79 and wraps.
            if (line.size() - lineStart > 76) {
                line += "\\\n  ";
                // The two spaces of indent count towards the new line's width.
                lineStart = line.size() - 2;
            }
        }
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        line.push_back(kDigits[c >> 4]);
        line.push_back(kDigits[c & 0xF]);
    }
}

void AppendValue(std::string& out, const Value& v)
{
    if (v.Name.empty())
        out.push_back('@');
    else
        AppendQuoted(out, v.Name);
    out.push_back('=');
    if (v.Text) {
        // Text decides before Type does: a REG_SZ without it falls through to the hex form, which
        // keeps its exact bytes.
        AppendQuoted(out, v.Data);
    } else if (v.Type == kRegDword && v.Data.size() == 4) {
        // The data is little-endian, so reading from the last byte down gives the number: 1f 00 00
        // 00 is written as dword:0000001f. A dword of any other size goes to the hex form as
        // hex(4), so no byte is lost.
        unsigned long n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(v.Data[static_cast<std::size_t>(i)]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08lx", n);
        out += buf;
    } else {
        std::string line;
        if (v.Type == kRegBinary) {
            line = "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%lx):", static_cast<unsigned long>(v.Type));
            line = buf;
        }
        AppendHexList(line, v.Data);
        out += line;
    }
    out.push_back('\n');
}

// Keys that share a prefix stand together in the map, so the first one not below the prefix
// settles the question. The added backslash keeps A\BC from passing as a child of A\B. The path
// must already be folded.
bool HasDescendant(const Tree& tree, std::string_view folded)
{
    std::string prefix = std::string(folded) + '\\';
    auto it = tree.lower_bound(prefix);
    return it != tree.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// Goes by shape alone: a path without a backslash, the empty one included.
bool IsRootPath(std::string_view path) { return path.find('\\') == std::string_view::npos; }

// A key without values or kept lines that another key implies, or a root key, is no key of its own:
// it is neither kept from a read nor written. The reader and the writer agree on this, so a store
// reads back as itself.
bool Implied(const Tree& tree, std::string_view folded, const Key& key)
{
    // Example: an empty HKEY_USERS\A is left out while HKEY_USERS\A\B is held, but is written when
    // nothing lies below it.
    return key.Values().empty() && key.Kept().empty() && (IsRootPath(folded) || HasDescendant(tree, folded));
}

// Expects leading blanks to be trimmed. Run skips such lines between entries, so comments there
// are not written back.
bool Blank(std::string_view line) { return line.empty() || line.front() == ';'; }

// Parsing: one line at a time; a hex list may go on over lines ending in a backslash. A line that
// cannot be read is kept as it stands with the key it stood under, and only its value is passed over;
// a key line that cannot be read keeps the lines below it with it, up to the next key line. Only what
// leaves no place to stand sets the whole text aside: no header, a key deeper or a name longer than
// the registry allows, or a text that ends inside a line that cannot be read (cut short).
class Parser {
public:
    // The lines are views into text the caller owns, which must outlive the parser. There must be
    // at least one, because Run reads the first unconditionally.
    Parser(std::vector<std::string_view> lines, bool lastLineEnds)
        : lines_(std::move(lines)), lastLineEnds_(lastLineEnds)
    {
    }

    // Each turn takes one entry. What can be read goes into the tree and the loop continues; what
    // cannot falls to the bottom, where it is kept. Run may be called once, since the result is
    // moved out.
    ParseOutcome Run()
    {
        std::string_view header = TrimRight(lines_[0]);
        if (header == kOldHeader)
            ansi_ = true;
        else if (header != kHeader)
            return Fail(0, "no \"" + std::string(kHeader) + "\" header");
        // Later insertions leave this pointer valid because map nodes do not move, and keys are
        // erased only after the loop.
        Key* current = nullptr;
        // A member rather than a local, because HexList moves it on over continuation lines.
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            const std::size_t first = index_;
            std::string_view line = TrimLeft(lines_[index_]);
            if (Blank(line))
                continue;
            Key* keeper = current;
            KeptLines kept;
            if (line.front() == '[') {
                if (Key* key = Section(TrimRight(line))) {
                    current = key;
                    continue;
                }
                // fatal_ is asked first, so that CutShort does not put its own prefix on a fatal
                // reason.
                if (fatal_ || CutShort())
                    return Fail(index_, reason_);
                // What stands under a key that cannot be named goes with it, after the values of the
                // key before it.
                kept.Before = KeptLines::AfterAll;
                kept.Text = Text(lines_[index_]);
                // Without this the values below would be read into the previous key, which current
                // still points to. substr, unlike front, may be used on an empty line.
                while (index_ + 1 < lines_.size() && TrimLeft(lines_[index_ + 1]).substr(0, 1) != "[") {
                    ++index_;
                    if (!Blank(TrimLeft(lines_[index_])))
                        kept.Text += "\n" + Text(lines_[index_]);
                }
            } else {
                Key scratch; // a value outside any key is read only to see whether it could be
                if ((line.front() == '"' || line.front() == '@') ? ValueLine(line, current ? *current : scratch)
                                                                 : Error("unrecognised line")) {
                    // A readable value with no key above it has nowhere to be set, so its lines
                    // are kept under the empty path.
                    if (current)
                        continue;
                } else if (fatal_ || CutShort()) {
                    return Fail(index_, reason_);
                }
                // Takes in the continuation lines HexList had used up. If the second of three
                // lines holds a bad byte, the first two are kept together, and the third is read
                // by itself on the next turn.
                for (std::size_t i = first; i <= index_; ++i)
                    kept.Text += (i > first ? "\n" : "") + Text(lines_[i]);
            }
            Key& owner = keeper ? *keeper : EnsureKey(outcome_.Keys, "");
            // After two values Before is 2, so FormatText writes these lines ahead of the third.
            if (kept.Before != KeptLines::AfterAll)
                kept.Before = owner.Values().size();
            owner.Keep(std::move(kept));
            outcome_.PassedOver.push_back(first + 1);
        }
        // A dropped key other than a root has a key below it, and the deepest of those stays
        // because nothing lies below it. KeyExists therefore still finds the dropped one.
        for (auto it = outcome_.Keys.begin(); it != outcome_.Keys.end();) {
            if (Implied(outcome_.Keys, it->first, it->second))
                it = outcome_.Keys.erase(it);
            else
                ++it;
        }
        return Done();
    }

private:
    ParseOutcome Fail(std::size_t index, std::string reason)
    {
        outcome_.Error = std::move(reason);
        outcome_.ErrorLine = index + 1;
        return Done();
    }

    // A failed parse hands back no keys, so a caller cannot take half a text for the whole.
    ParseOutcome Done()
    {
        if (!outcome_.Error.empty()) {
            outcome_.Keys.clear();
            outcome_.PassedOver.clear();
        }
        return std::move(outcome_);
    }

    // Why the line in hand cannot be read; false, for the caller to return.
    bool Error(std::string reason)
    {
        reason_ = std::move(reason);
        return false;
    }
    bool Fatal(std::string reason)
    {
        fatal_ = true;
        return Error(std::move(reason));
    }
    // A line that cannot be read, last in a text that has no line end after it: the text was cut off.
    bool CutShort()
    {
        // Run asks this only after a line has failed, so a last line that reads well is accepted
        // without its line end.
        if (index_ + 1 < lines_.size() || lastLineEnds_)
            return false;
        reason_ = "cut short: " + reason_;
        return true;
    }

    // Brings the older format's bytes to UTF-8, so the tree holds one encoding whichever header
    // the text had.
    std::string Text(std::string_view raw) const { return ansi_ ? Utf8FromAnsi(raw) : std::string(raw); }

    // Returns null with reason_ set when the line fails. A key named twice in the text yields the
    // same Key both times, so its values merge.
    Key* Section(std::string_view line)
    {
        // The size test also keeps size() - 2 below from wrapping round when the line is a single
        // bracket.
        if (line.size() < 2 || line.back() != ']') {
            Error("key line without its closing bracket");
            return nullptr;
        }
        std::string_view inner = line.substr(1, line.size() - 2);
        if (!inner.empty() && inner.front() == '-') {
            Error("a key deletion is no stored key");
            return nullptr;
        }
        std::string path;
        std::size_t depth = 0;
        for (std::size_t start = 0;;) {
            std::size_t end = inner.find('\\', start);
            std::string_view part = inner.substr(start, end == std::string_view::npos ? end : end - start);
            // Catches empty brackets, doubled backslashes and one at the end of the path.
            if (part.empty()) {
                Error("empty key name");
                return nullptr;
            }
            if (++depth > kMaxKeyDepth) {
                Fatal("key path deeper than the registry allows");
                return nullptr;
            }
            if (path.empty()) {
                // The first part is the root and takes its canonical spelling; the names after it
                // keep the spelling of the text.
                std::string_view root = CanonicalRoot(part);
                if (root.empty()) {
                    Error("unknown root key");
                    return nullptr;
                }
                path = root;
            } else {
                std::string name = Text(part);
                // Measured after conversion and in UTF-16 units, so an accented Latin-1 letter
                // counts once although it takes two bytes.
                if (Utf16Length(name) > kMaxKeyNameLength) {
                    Fatal("key name longer than the registry allows");
                    return nullptr;
                }
                path += '\\';
                path += name;
            }
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return &EnsureKey(outcome_.Keys, path);
    }

    // At pos, a quoted string with the format's two escapes.
    bool Quoted(std::string_view line, std::size_t& pos, std::string& out)
    {
        std::string raw;
        ++pos;
        for (;;) {
            if (pos >= line.size())
                return Error("unterminated string");
            char c = line[pos++];
            if (c == '"')
                break;
            if (c == '\\') {
                if (pos >= line.size())
                    return Error("unterminated string");
                char next = line[pos++];
                // Any other escape fails rather than being taken literally, so the line is written
                // back exactly as it stood.
                if (next != '\\' && next != '"')
                    return Error("unknown escape in a string");
                raw.push_back(next);
            } else {
                raw.push_back(c);
            }
        }
        out = Text(raw);
        return true;
    }

    // Appends the bytes from pos on, following continuations through index_. A list with nothing
    // in it is valid and gives no bytes.
    bool HexList(std::string_view line, std::size_t pos, std::string& out)
    {
        bool afterComma = false;
        for (;;) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            if (pos >= line.size()) {
                if (afterComma)
                    return Error("hex list ends with a comma");
                return true;
            }
            // The backslash counts as a continuation only after a comma and with nothing but
            // blanks behind it.
            if (line[pos] == '\\' && afterComma && TrimLeft(line.substr(pos + 1)).empty()) {
                // The rest of the value is missing, so this is fatal and not a line to be kept.
                if (index_ + 1 >= lines_.size())
                    return Fatal("cut short: hex list continues past the end of the file");
                // afterComma stays true, so an empty continuation line is reported as a list
                // ending with a comma.
                line = lines_[++index_];
                pos = 0;
                continue;
            }
            // Both digits are required; a single one leaves hi or lo at -1.
            int hi = pos + 1 < line.size() ? HexDigit(line[pos]) : -1;
            int lo = hi >= 0 ? HexDigit(line[pos + 1]) : -1;
            if (lo < 0)
                return Error("bad hex byte");
            out.push_back(static_cast<char>(hi * 16 + lo));
            pos += 2;
            afterComma = false;
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            if (pos >= line.size())
                return true;
            if (line[pos] != ',')
                return Error("bad hex list");
            ++pos;
            afterComma = true;
        }
    }

    // The value is built apart and handed to the key as the last step, so a line that fails leaves
    // the key unchanged.
    bool ValueLine(std::string_view line, Key& key)
    {
        Value v;
        std::size_t pos = 0;
        if (line.front() == '@')
            pos = 1;
        else if (!Quoted(line, pos, v.Name))
            return false;
        if (Utf16Length(v.Name) > kMaxValueNameLength)
            return Error("value name longer than the registry allows");
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return Error("value without '='");
        ++pos;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        // pos may equal the line's length here, which gives an empty view; the tests on front()
        // below therefore check for that first.
        std::string_view rest = line.substr(pos);
        if (!rest.empty() && rest.front() == '"') {
            std::size_t p = pos;
            if (!Quoted(line, p, v.Data))
                return false;
            if (!TrimLeft(line.substr(p)).empty())
                return Error("text after a string value");
            v.Type = REG_SZ;
            v.Text = true;
        } else if (StartsWithNoCase(rest, "dword:")) {
            // One to eight digits are taken, which keeps the number within 32 bits. dword:1f gives
            // 31, stored below as 1f 00 00 00.
            std::string_view digits = TrimRight(rest.substr(6));
            if (digits.empty() || digits.size() > 8)
                return Error("bad dword value");
            unsigned long n = 0;
            for (char c : digits) {
                int h = HexDigit(c);
                if (h < 0)
                    return Error("bad dword value");
                n = n * 16 + static_cast<unsigned long>(h);
            }
            v.Type = kRegDword;
            for (int i = 0; i < 4; ++i)
                v.Data.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        } else if (StartsWithNoCase(rest, "hex:") || StartsWithNoCase(rest, "hex(")) {
            // p now stands on the colon or on the opening bracket.
            std::size_t p = pos + 3;
            v.Type = kRegBinary;
            if (line[p] == '(') {
                std::size_t close = line.find("):", p);
                // Refuses an unclosed or empty type and one of more than eight digits, which would
                // not fit a DWORD.
                if (close == std::string_view::npos || close == p + 1 || close - p - 1 > 8)
                    return Error("bad value type");
                unsigned long type = 0;
                for (std::size_t i = p + 1; i < close; ++i) {
                    int h = HexDigit(line[i]);
                    if (h < 0)
                        return Error("bad value type");
                    type = type * 16 + static_cast<unsigned long>(h);
                }
                v.Type = static_cast<DWORD>(type);
                p = close + 2;
            } else {
                p += 1;
            }
            if (!HexList(line, p, v.Data))
                return false;
            // The older format keeps text types in the ANSI code page, the newer in UTF-16LE.
            if (ansi_ && IsTextType(v.Type))
                v.Data = Utf16FromAnsi(v.Data);
        } else if (!rest.empty() && rest.front() == '-') {
            return Error("a value deletion is no stored value");
        } else {
            return Error("unrecognised value data");
        }
        key.Set(std::move(v));
        return true;
    }

    std::vector<std::string_view> lines_;
    bool lastLineEnds_ = true;
    std::size_t index_ = 0;
    bool ansi_ = false;
    std::string reason_; // why the line in hand cannot be read
    bool fatal_ = false; // and that nothing of the text can stand
    ParseOutcome outcome_;
};

} // namespace

// The registry compares names without regard to case; here ASCII and Latin-1 letters, which is
// every letter the program's ANSI names can hold.
std::string Fold(std::string_view name)
{
    // Folding leaves the length unchanged. RegQueryInfoKeyA depends on this when it cuts a key's
    // Path at the length of a folded prefix.
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // C3 leads the characters U+00C0 to U+00FF, whose cases differ by 0x20 in the second
            // byte: C3 80 becomes C3 A0.
            unsigned char next = static_cast<unsigned char>(out[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97) // À to Þ, not ×
                out[i + 1] = static_cast<char>(next + 0x20);
            // A continuation byte is passed over with its lead; anything else is looked at by
            // itself on the next turn.
            if ((next & 0xC0) == 0x80)
                ++i;
        }
    }
    return out;
}

// Takes ANSI bytes. Quotes and backslashes pass, since AppendQuoted escapes them in value names,
// and so does an empty name.
bool IsPrintableName(std::string_view name)
{
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::string_view CanonicalRoot(std::string_view name)
{
    for (std::string_view root : kRoots)
        if (root.size() == name.size() && StartsWithNoCase(name, root))
            return root;
    return {};
}

// The pointer leads into values_, so a later Set that adds a value can invalidate it.
const Value* Key::Find(std::string_view name) const
{
    auto it = index_.find(Fold(name));
    return it == index_.end() ? nullptr : &values_[it->second];
}

void Key::Keep(KeptLines lines)
{
    // upper_bound puts the lines after those with an equal Before, which keeps reading order;
    // AfterAll, the largest size, stays last. The place is found before lines is moved from.
    const auto after = std::upper_bound(kept_.begin(), kept_.end(), lines.Before,
                                        [](std::size_t before, const KeptLines& k) { return before < k.Before; });
    kept_.insert(after, std::move(lines));
}

void Key::Set(Value value)
{
    // values_.size() is the place a new value is about to take. Key removes no values, so places
    // in the index stay right.
    auto [it, added] = index_.try_emplace(Fold(value.Name), values_.size());
    if (added) {
        values_.push_back(std::move(value));
        return;
    }
    // When a name occurs twice, the later type and data win.
    Value& held = values_[it->second];
    held.Type = value.Type;
    held.Data = std::move(value.Data);
    held.Text = value.Text;
}

// The reference survives later insertions. The path is taken as given, so callers must pass one
// with its root already in canonical spelling.
Key& EnsureKey(Tree& tree, std::string_view fullPath)
{
    auto [it, added] = tree.try_emplace(Fold(fullPath));
    if (added)
        it->second.Path = std::string(fullPath);
    return it->second;
}

// Null also for an ancestor that exists only through a deeper key; KeyExists is the one to ask
// about existence.
const Key* FindKey(const Tree& tree, std::string_view fullPath)
{
    auto it = tree.find(Fold(fullPath));
    return it == tree.end() ? nullptr : &it->second;
}

bool KeyExists(const Tree& tree, std::string_view fullPath)
{
    if (IsRootPath(fullPath))
        return true;
    std::string folded = Fold(fullPath);
    return tree.find(folded) != tree.end() || HasDescendant(tree, folded);
}

// Gives one byte for each character: C3 A9 becomes E9. A '?' put in for something else cannot be
// turned back.
std::string AnsiFromUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = DecodeUtf8(text, i, cp);
        out.push_back(n > 0 && cp <= 0xFF ? static_cast<char>(cp) : '?');
        i += n > 0 ? n : 1;
    }
    return out;
}

std::string Utf8FromAnsi(std::string_view ansi)
{
    std::string out;
    out.reserve(ansi.size());
    // The cast keeps E9 from being sign-extended into a huge code point.
    for (char c : ansi)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Chooses among three forms: quoted UTF-8, UTF-16LE bytes, or the data as it came. The bytes "ab"
// and a null of a REG_SZ become the text "ab"; the same bytes under kRegMultiSz become six bytes
// of UTF-16LE.
Value ValueFromAnsi(std::string_view name, DWORD type, std::string_view data)
{
    Value v;
    v.Name = Utf8FromAnsi(name);
    v.Type = type;
    if (type == REG_SZ && Quotable(data)) {
        v.Text = true;
        v.Data = Utf8FromAnsi(data.substr(0, data.size() - 1));
    } else if (IsTextType(type)) {
        v.Data = Utf16FromAnsi(data);
    } else {
        v.Data = std::string(data);
    }
    return v;
}

// Reverses ValueFromAnsi. A quoted text gets its terminator back, while text held as UTF-16
// returns just the units it has, terminated or not.
std::string AnsiData(const Value& v)
{
    if (v.Text)
        return AnsiFromUtf8(v.Data) + '\0';
    if (!IsTextType(v.Type))
        return v.Data;
    std::string out;
    // The extra byte is room for an odd one at the end.
    out.reserve(v.Data.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < v.Data.size(); i += 2) {
        unsigned unit = UnitAt(v.Data, i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < v.Data.size() && UnitAt(v.Data, i + 2) >= 0xDC00 &&
            UnitAt(v.Data, i + 2) <= 0xDFFF)
            i += 2; // a pair stands for one character outside Latin-1
        out.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    if (i < v.Data.size()) // half a unit: the byte as it is
        out.push_back(v.Data[i]);
    return out;
}

ParseOutcome ParseText(std::string_view bytes)
{
    ParseOutcome outcome;
    std::string text;
    if (!FileText(bytes, text, outcome.Error)) {
        outcome.ErrorLine = 1;
        return outcome;
    }
    if (text.empty()) {
        outcome.Error = "empty file";
        outcome.ErrorLine = 1;
        return outcome;
    }
    std::vector<std::string_view> lines;
    // Noted before the split, because the views no longer show whether the last line had an end.
    const bool lastLineEnds = text.back() == '\n';
    // The lines are views into text, which lives until Run has returned; the outcome holds strings
    // of its own.
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        // The length is tested before the carriage returns are cut off, so they count towards the
        // limit.
        if (line.size() > kMaxLineLength) {
            outcome.Error = "line too long";
            outcome.ErrorLine = lines.size() + 1;
            return outcome;
        }
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
    }
    return Parser(std::move(lines), lastLineEnds).Run();
}

// Keys come out in the order of their folded paths, not in the order they were read. The empty
// path sorts first, which puts its kept lines right after the header, where they stood.
std::string FormatText(const Tree& tree)
{
    std::string out(kHeader);
    out += "\n\n";
    for (const auto& [folded, key] : tree) {
        if (Implied(tree, folded, key))
            continue;
        if (!folded.empty()) { // the lines before the first key have no key line
            out.push_back('[');
            out += key.Path;
            out += "]\n";
        }
        const std::vector<KeptLines>& kept = key.Kept();
        std::size_t k = 0;
        // k moves through the kept lines once, which works because Keep holds them sorted by
        // Before. With two values and kept lines at 1 and AfterAll, the order is value, first kept
        // lines, value, second kept lines.
        const auto keptUpTo = [&](std::size_t values) {
            for (; k < kept.size() && kept[k].Before <= values; ++k) {
                out += kept[k].Text;
                out.push_back('\n');
            }
        };
        for (std::size_t i = 0; i < key.Values().size(); ++i) {
            keptUpTo(i);
            AppendValue(out, key.Values()[i]);
        }
        // Writes what is left, including lines that stood after the last value. An unreadable key
        // line has to come last, because the reader would take any value below it as part of the
        // kept lines.
        keptUpTo(KeptLines::AfterAll);
        out.push_back('\n');
    }
    return out;
}

} // namespace toolkit::registry
