// The registry as data, and its text form: the registry editor's export format (version 5.00).
// Used only inside the file-backed registry and by its tests.
#pragma once

#include "toolkit/Win32.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit::registry {

constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegMultiSz = 7;

// The registry's own limits, in the UTF-16 units it counts. They also keep every line the writer
// produces below the reader's line limit, so whatever the store writes it can read back.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512; // the root key counts as one level
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// The older header: the same lines, with text in the ANSI code page.
inline constexpr std::string_view kOldHeader = "REGEDIT4";

// Names and data are held as the file holds them: text as its UTF-8 bytes (a byte that is not UTF-8
// is kept as it was), other data as its bytes. Only the ANSI calls convert, and only what they pass.
struct Value {
    std::string Name; // empty: the key's default value
    DWORD Type = 0;
    std::string Data;  // a quoted text's bytes (no terminator), or exactly the bytes of the data
    bool Text = false; // a REG_SZ written as a quoted text
    bool operator==(const Value&) const = default;
};

// Lines of the file that could not be read as a value or a key (an escape the format does not have,
// a bad number, a root that does not exist ...): passed over by every call, and written back as they
// stood, so one odd line costs only itself and the user can still mend it. A value of the same name
// that the program writes goes beside it.
struct KeptLines {
    static constexpr std::size_t AfterAll = static_cast<std::size_t>(-1);
    std::string Text; // the lines as the file held them (UTF-8), parted by '\n'
    // How many of the key's values stood before it; AfterAll for a key line that could not be read,
    // with the lines below it, which must come after every value of the key it follows.
    std::size_t Before = 0;
    bool operator==(const KeptLines&) const = default;
};

class Key {
public:
    std::string Path; // full path as spelt, root first: "HKEY_LOCAL_MACHINE\Software"

    const std::vector<Value>& Values() const { return values_; }
    // Names compare without regard to case, as the registry's do.
    const Value* Find(std::string_view name) const;
    // A new name goes last; a name already there keeps its spelling and its place.
    void Set(Value value);
    const std::vector<KeptLines>& Kept() const { return kept_; }
    void Keep(KeptLines lines);
    bool operator==(const Key& other) const
    {
        return Path == other.Path && values_ == other.values_ && kept_ == other.kept_;
    }

private:
    std::vector<Value> values_;
    std::map<std::string, std::size_t, std::less<>> index_; // folded name to its place in values_
    std::vector<KeptLines> kept_; // in the order they are written: a key line's after the values' lines
};

// Keys by their folded full path. Only keys that were named are held; a key's ancestors exist
// through it, so a deep path costs what its text costs and no more. The key of the empty path holds
// only the kept lines that stood before the first key.
using Tree = std::map<std::string, Key, std::less<>>;

std::string Fold(std::string_view name);

// Key and value names the program passes must not hold control characters: the text form has no
// way to write them.
bool IsPrintableName(std::string_view name);

// The canonical spelling of a root key's name, or empty when the name is no root key.
std::string_view CanonicalRoot(std::string_view name);

// The key at fullPath, added if it is not held.
Key& EnsureKey(Tree& tree, std::string_view fullPath);
const Key* FindKey(const Tree& tree, std::string_view fullPath);
// Whether the key exists: a root key, a key that is held, or an ancestor of one.
bool KeyExists(const Tree& tree, std::string_view fullPath);

// What the ANSI calls see, taking the ANSI code page as Latin-1: a character outside it, or a byte
// that is no UTF-8, reads as '?'.
std::string AnsiFromUtf8(std::string_view text);
std::string Utf8FromAnsi(std::string_view ansi);
// A value as RegSetValueExA hands it over (an ANSI name, the data's bytes), and back.
Value ValueFromAnsi(std::string_view name, DWORD type, std::string_view data);
std::string AnsiData(const Value& value);

struct ParseOutcome {
    Tree Keys;
    std::string Error; // empty when the text parsed
    std::size_t ErrorLine = 0;
    std::vector<std::size_t> PassedOver; // the lines kept as they stand, by number, when it parsed
};

ParseOutcome ParseText(std::string_view bytes);
std::string FormatText(const Tree& tree);

} // namespace toolkit::registry
