#include "toolkit/registry/RegText.h"

#include <array>
#include <cstdio>

namespace toolkit::registry {

namespace {

constexpr std::array<std::string_view, 5> kRoots = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                    "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// A REG_SZ longer than this is written as hex, which wraps, so no line comes near the reader's limit.
constexpr std::size_t kMaxQuotedData = 32768;

char FoldChar(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Latin-1 capitals
        return static_cast<char>(c + 32);
    return static_cast<char>(c);
}

bool IsTextCodePoint(char32_t cp) { return cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp != 0x7F); }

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
        if (FoldChar(static_cast<unsigned char>(text[i])) != FoldChar(static_cast<unsigned char>(prefix[i])))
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

// The file is UTF-8 (a UTF-16LE file with its mark, as the editor itself writes, is read too).
// Decodes it into Latin-1, which is how the ANSI calls see names and data; a character outside
// Latin-1 becomes '?', as the platform's conversion to the ANSI code page does.
struct Decoded {
    std::string Text;
    std::string Error;
};

bool Admit(char32_t cp, Decoded& d)
{
    if (cp == 0) {
        d.Error = "NUL byte: binary data";
        return false;
    }
    if (!IsTextCodePoint(cp)) {
        d.Error = "control character: binary data";
        return false;
    }
    d.Text.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    return true;
}

Decoded Decode(std::string_view raw)
{
    Decoded d;
    d.Text.reserve(raw.size());
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
        if (raw.size() % 2 != 0) {
            d.Error = "odd number of bytes in UTF-16 text";
            return d;
        }
        for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
            char32_t unit = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 3 >= raw.size()) {
                    d.Error = "broken UTF-16 text";
                    return d;
                }
                char32_t low = static_cast<unsigned char>(raw[i + 2]) | (static_cast<unsigned char>(raw[i + 3]) << 8);
                if (low < 0xDC00 || low > 0xDFFF) {
                    d.Error = "broken UTF-16 text";
                    return d;
                }
                i += 2;
                unit = 0x10000; // outside Latin-1 either way
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                d.Error = "broken UTF-16 text";
                return d;
            }
            if (!Admit(unit, d))
                return d;
        }
        return d;
    }
    std::size_t i = 0;
    if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < raw.size()) {
        unsigned char b = static_cast<unsigned char>(raw[i]);
        char32_t cp = 0;
        std::size_t extra = 0;
        char32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F, extra = 1, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F, extra = 2, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07, extra = 3, min = 0x10000;
        } else {
            d.Error = "not UTF-8 text: binary data";
            return d;
        }
        if (i + extra >= raw.size()) {
            d.Error = "not UTF-8 text: binary data";
            return d;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(raw[i + k]);
            if ((c & 0xC0) != 0x80) {
                d.Error = "not UTF-8 text: binary data";
                return d;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            d.Error = "not UTF-8 text: binary data";
            return d;
        }
        if (!Admit(cp, d))
            return d;
        i += extra + 1;
    }
    return d;
}

void AppendUtf8(std::string& out, std::string_view latin1)
{
    for (char ch : latin1) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

void AppendQuoted(std::string& out, std::string_view latin1)
{
    out.push_back('"');
    for (char c : latin1) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        AppendUtf8(out, std::string_view(&c, 1));
    }
    out.push_back('"');
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == kRegExpandSz || type == kRegMultiSz; }

bool IsQuotable(const Value& v)
{
    if (v.Type != REG_SZ || v.Data.empty() || v.Data.back() != '\0' || v.Data.size() - 1 > kMaxQuotedData)
        return false;
    for (std::size_t i = 0; i + 1 < v.Data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(v.Data[i]);
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

void AppendHexList(std::string& line, std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            line.push_back(',');
            if (line.size() - lineStart > 76) {
                line += "\\\n  ";
                lineStart = line.size() - 2;
            }
        }
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        line.push_back(kDigits[c >> 4]);
        line.push_back(kDigits[c & 0xF]);
    }
}

std::string FormatValue(const Value& v)
{
    std::string line;
    if (v.Name.empty())
        line.push_back('@');
    else
        AppendQuoted(line, v.Name);
    line.push_back('=');
    if (IsQuotable(v)) {
        AppendQuoted(line, std::string_view(v.Data).substr(0, v.Data.size() - 1));
        return line;
    }
    if (v.Type == kRegDword && v.Data.size() == 4) {
        unsigned long n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(v.Data[static_cast<std::size_t>(i)]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08lx", n);
        return line + buf;
    }
    std::string bytes;
    if (IsTextType(v.Type)) {
        // The export format keeps text types as UTF-16LE; each ANSI byte is one Latin-1 unit.
        for (char c : v.Data) {
            bytes.push_back(c);
            bytes.push_back('\0');
        }
    } else {
        bytes = v.Data;
    }
    if (v.Type == kRegBinary) {
        line += "hex:";
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%lx):", static_cast<unsigned long>(v.Type));
        line += buf;
    }
    AppendHexList(line, bytes);
    return line;
}

bool HasDescendant(const Tree& tree, const std::string& folded)
{
    std::string prefix = folded + '\\';
    auto it = tree.lower_bound(prefix);
    return it != tree.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// Parsing: one line at a time; a hex list may go on over lines ending in a backslash.
class Parser {
public:
    explicit Parser(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

    ParseOutcome Run()
    {
        if (TrimRight(lines_[0]) != kHeader)
            return Fail(0, "no \"" + std::string(kHeader) + "\" header");
        Key* current = nullptr;
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            std::string_view line = TrimLeft(lines_[index_]);
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[') {
                current = Section(TrimRight(line));
                if (!current)
                    return Done();
            } else if (line.front() == '"' || line.front() == '@') {
                if (!current)
                    return Fail(index_, "value outside any key");
                if (!ValueLine(line, *current))
                    return Done();
            } else {
                return Fail(index_, "unrecognised line");
            }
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

    ParseOutcome Done()
    {
        if (!outcome_.Error.empty())
            outcome_.Keys.clear();
        return std::move(outcome_);
    }

    bool Error(std::string reason)
    {
        outcome_.Error = std::move(reason);
        outcome_.ErrorLine = index_ + 1;
        return false;
    }

    Key* Section(std::string_view line)
    {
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
        std::size_t start = 0;
        for (;;) {
            std::size_t end = inner.find('\\', start);
            std::string_view part = inner.substr(start, end == std::string_view::npos ? end : end - start);
            if (part.empty()) {
                Error("empty key name");
                return nullptr;
            }
            if (path.empty()) {
                std::string_view root = CanonicalRoot(part);
                if (root.empty()) {
                    Error("unknown root key");
                    return nullptr;
                }
                path = root;
            } else {
                path += '\\';
                path += part;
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
        ++pos;
        for (;;) {
            if (pos >= line.size())
                return Error("unterminated string");
            char c = line[pos++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (pos >= line.size())
                    return Error("unterminated string");
                char next = line[pos++];
                if (next != '\\' && next != '"')
                    return Error("unknown escape in a string");
                out.push_back(next);
            } else {
                out.push_back(c);
            }
        }
    }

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
            if (line[pos] == '\\' && afterComma && TrimLeft(line.substr(pos + 1)).empty()) {
                if (index_ + 1 >= lines_.size())
                    return Error("hex list continues past the end of the file");
                line = lines_[++index_];
                pos = 0;
                continue;
            }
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

    bool ValueLine(std::string_view line, Key& key)
    {
        Value v;
        std::size_t pos = 0;
        if (line.front() == '@')
            pos = 1;
        else if (!Quoted(line, pos, v.Name))
            return false;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return Error("value without '='");
        ++pos;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        std::string_view rest = line.substr(pos);
        if (!rest.empty() && rest.front() == '"') {
            std::size_t p = pos;
            if (!Quoted(line, p, v.Data))
                return false;
            if (!TrimLeft(line.substr(p)).empty())
                return Error("text after a string value");
            v.Type = REG_SZ;
            v.Data.push_back('\0');
        } else if (StartsWithNoCase(rest, "dword:")) {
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
            std::size_t p = pos + 3;
            v.Type = kRegBinary;
            if (line[p] == '(') {
                std::size_t close = line.find("):", p);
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
            std::string bytes;
            if (!HexList(line, p, bytes))
                return false;
            if (IsTextType(v.Type)) {
                if (bytes.size() % 2 != 0)
                    return Error("odd number of bytes in UTF-16 text");
                auto unitAt = [&bytes](std::size_t i) {
                    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) |
                           (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
                };
                for (std::size_t i = 0; i < bytes.size(); i += 2) {
                    unsigned unit = unitAt(i);
                    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size() && unitAt(i + 2) >= 0xDC00 &&
                        unitAt(i + 2) <= 0xDFFF)
                        i += 2; // a pair stands for one character outside Latin-1
                    v.Data.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
                }
            } else {
                v.Data = std::move(bytes);
            }
        } else if (!rest.empty() && rest.front() == '-') {
            return Error("a value deletion is no stored value");
        } else {
            return Error("unrecognised value data");
        }
        SetValue(key, std::move(v));
        return true;
    }

    std::vector<std::string_view> lines_;
    std::size_t index_ = 0;
    ParseOutcome outcome_;
};

} // namespace

std::string Fold(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        c = FoldChar(static_cast<unsigned char>(c));
    return out;
}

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

Key& EnsureKey(Tree& tree, std::string_view fullPath)
{
    Key* key = nullptr;
    std::size_t end = 0;
    do {
        end = fullPath.find('\\', end + 1);
        std::string_view prefix = fullPath.substr(0, end);
        auto [it, added] = tree.try_emplace(Fold(prefix));
        if (added)
            it->second.Path = std::string(prefix);
        key = &it->second;
    } while (end != std::string_view::npos);
    return *key;
}

const Key* FindKey(const Tree& tree, std::string_view fullPath)
{
    auto it = tree.find(Fold(fullPath));
    return it == tree.end() ? nullptr : &it->second;
}

const Value* FindValue(const Key& key, std::string_view name)
{
    std::string folded = Fold(name);
    for (const Value& v : key.Values)
        if (v.Name.size() == name.size() && Fold(v.Name) == folded)
            return &v;
    return nullptr;
}

void SetValue(Key& key, Value value)
{
    std::string folded = Fold(value.Name);
    for (Value& v : key.Values) {
        if (v.Name.size() == value.Name.size() && Fold(v.Name) == folded) {
            v.Type = value.Type; // the name keeps the spelling it was created with
            v.Data = std::move(value.Data);
            return;
        }
    }
    key.Values.push_back(std::move(value));
}

ParseOutcome ParseText(std::string_view bytes)
{
    ParseOutcome outcome;
    Decoded decoded = Decode(bytes);
    auto lineOf = [](std::string_view text) {
        std::size_t n = 1;
        for (char c : text)
            n += c == '\n';
        return n;
    };
    if (!decoded.Error.empty()) {
        outcome.Error = decoded.Error;
        outcome.ErrorLine = lineOf(decoded.Text);
        return outcome;
    }
    const std::string& text = decoded.Text;
    if (text.empty()) {
        outcome.Error = "empty file";
        outcome.ErrorLine = 1;
        return outcome;
    }
    if (text.back() != '\n') {
        // Every writer ends its last line; a file cut short does not.
        outcome.Error = "last line has no end: the file is cut short";
        outcome.ErrorLine = lineOf(text);
        return outcome;
    }
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        if (line.size() > kMaxLineLength) {
            outcome.Error = "line too long";
            outcome.ErrorLine = lines.size() + 1;
            return outcome;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos) {
            outcome.Error = "carriage return inside a line";
            outcome.ErrorLine = lines.size() + 1;
            return outcome;
        }
        lines.push_back(line);
    }
    return Parser(std::move(lines)).Run();
}

std::string FormatText(const Tree& tree)
{
    std::string out(kHeader);
    out += "\n\n";
    for (const auto& [folded, key] : tree) {
        bool isRoot = key.Path.find('\\') == std::string::npos;
        // A key without values is implied by its descendants; a root key always exists.
        if (key.Values.empty() && (isRoot || HasDescendant(tree, folded)))
            continue;
        out.push_back('[');
        AppendUtf8(out, key.Path);
        out += "]\n";
        for (const Value& v : key.Values) {
            out += FormatValue(v);
            out.push_back('\n');
        }
        out.push_back('\n');
    }
    return out;
}

} // namespace toolkit::registry
