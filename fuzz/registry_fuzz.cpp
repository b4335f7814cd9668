// Any bytes as a store file: the parser must neither crash nor leak nor take more than time and
// memory in proportion to the input, and a store it reads, once written out, must read back as the
// same store and write out the same text again.
#include "toolkit/registry/RegText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace toolkit::registry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ParseOutcome first = ParseText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.Error.empty()) {
        if (!first.Keys.empty() || first.ErrorLine == 0) {
            std::fprintf(stderr, "a failed parse gave keys or no line\n");
            std::abort();
        }
        return 0;
    }
    for (const auto& [folded, key] : first.Keys) {
        if (folded != Fold(key.Path) || !KeyExists(first.Keys, key.Path))
            std::abort();
        for (const Value& v : key.Values()) {
            // What the ANSI calls would hand the program: one character for each one of the file's.
            if (key.Find(v.Name) != &v || AnsiFromUtf8(v.Name).size() > v.Name.size() ||
                (v.Text && AnsiData(v) != AnsiFromUtf8(v.Data) + '\0'))
                std::abort();
        }
    }
    const std::string text = FormatText(first.Keys);
    const ParseOutcome second = ParseText(text);
    if (!second.Error.empty()) {
        std::fprintf(stderr, "the written store does not read back: %s at line %zu\n", second.Error.c_str(),
                     second.ErrorLine);
        std::abort();
    }
    if (second.Keys != first.Keys) {
        std::fprintf(stderr, "the written store reads back as another store\n");
        std::abort();
    }
    if (FormatText(second.Keys) != text) {
        std::fprintf(stderr, "the store writes out differently the second time\n");
        std::abort();
    }
    return 0;
}
