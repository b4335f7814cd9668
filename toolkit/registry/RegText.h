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

// The registry's own limits. They also bound every line the writer produces below the reader's line
// limit, so whatever the store writes it can read back.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Names and data are bytes in the ANSI code page, taken as Latin-1.
struct Value {
    std::string Name; // empty: the key's default value
    DWORD Type = 0;
    std::string Data; // exactly the bytes that were set
};

struct Key {
    std::string Path; // full path as first spelt, root first: "HKEY_LOCAL_MACHINE\Software"
    std::vector<Value> Values;
};

// Keys by their folded full path; the registry compares names without regard to case.
using Tree = std::map<std::string, Key>;

std::string Fold(std::string_view name);

// Key and value names must not hold control characters: the text form has no way to write them.
bool IsPrintableName(std::string_view name);

// The canonical spelling of a root key's name, or empty when the name is no root key.
std::string_view CanonicalRoot(std::string_view name);

// The key at fullPath, created with every missing ancestor.
Key& EnsureKey(Tree& tree, std::string_view fullPath);
const Key* FindKey(const Tree& tree, std::string_view fullPath);
const Value* FindValue(const Key& key, std::string_view name);
void SetValue(Key& key, Value value);

struct ParseOutcome {
    Tree Keys;
    std::string Error; // empty when the text parsed
    std::size_t ErrorLine = 0;
};

ParseOutcome ParseText(std::string_view bytes);
std::string FormatText(const Tree& tree);

} // namespace toolkit::registry
