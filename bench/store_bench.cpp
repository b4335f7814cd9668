// What reading and writing the settings file costs as the file grows: for each shape of store, a
// file sixteen times as large should take about sixteen times the time and the memory. Prints the
// growth of each against the growth of the text, measured in the same run; a program to run by hand
// (./build/bench/store_bench), never a test.
#include "toolkit/registry/RegText.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

// Bytes held on the heap now, and the most held since the last reset.
std::size_t live = 0;
std::size_t peak = 0;

} // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size + sizeof(std::max_align_t));
    if (!p)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = size;
    live += size;
    peak = std::max(peak, live);
    return static_cast<char*>(p) + sizeof(std::max_align_t);
}

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    char* block = static_cast<char*>(p) - sizeof(std::max_align_t);
    live -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace toolkit::registry;

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

// Stores of about the given size, one for each way a store can grow.
struct Shape {
    const char* Name;
    std::function<std::string(std::size_t)> Make;
    bool Parses = true; // false: a store to be refused, as soon as it can be
};

std::string Repeat(std::size_t bytes, const std::function<std::string(std::size_t)>& piece)
{
    std::string text = kHeader;
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += piece(i);
    return text;
}

const Shape kShapes[] = {
    {"one path ever deeper",
     [](std::size_t bytes) {
         std::string text = kHeader + "[HKEY_CURRENT_USER";
         while (text.size() < bytes)
             text += "\\k";
         return text + "]\n\"v\"=\"x\"\n";
     },
     false},
    {"keys as deep as allowed",
     [](std::size_t bytes) {
         return Repeat(bytes, [](std::size_t i) {
             std::string line = "[HKEY_CURRENT_USER\\" + std::to_string(i);
             for (std::size_t d = 2; d < kMaxKeyDepth; ++d)
                 line += "\\k";
             return line + "]\n\"v\"=\"x\"\n";
         });
     }},
    {"one key, many values",
     [](std::size_t bytes) {
         return kHeader + "[HKEY_CURRENT_USER\\Software]\n" + Repeat(bytes, [](std::size_t i) {
                                                                  return "\"v" + std::to_string(i) + "\"=\"value\"\n";
                                                              }).substr(kHeader.size());
     }},
    {"many sibling keys",
     [](std::size_t bytes) {
         return Repeat(bytes, [](std::size_t i) {
             return "[HKEY_CURRENT_USER\\Software\\K" + std::to_string(i) + "]\n\"v\"=dword:00000001\n";
         });
     }},
    {"one long binary value",
     [](std::size_t bytes) {
         std::string text = kHeader + "[HKEY_CURRENT_USER\\Software]\n\"b\"=hex:00";
         while (text.size() < bytes)
             text += ",\\\n  7f,80,ff,00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15";
         return text + "\n";
     }},
    {"text in many scripts",
     [](std::size_t bytes) {
         return Repeat(bytes, [](std::size_t i) {
             return "[HKEY_CURRENT_USER\\\xe6\x97\xa5\xe6\x9c\xac " + std::to_string(i) +
                    "]\n\"\xd0\xb8\xd0\xbc\xd1\x8f\"=\"\xce\xb1\xce\xb2\xce\xb3 \xf0\x9f\x98\x80\"\n";
         });
     }},
};

struct Cost {
    double Seconds;
    std::size_t PeakBytes;
};

// The best of several reads and writes, and the most memory one of them held.
Cost Measure(const std::string& text, bool parses)
{
    Cost best{1e30, 0};
    for (int run = 0; run < 7; ++run) {
        peak = live;
        const std::size_t before = live;
        const auto start = std::chrono::steady_clock::now();
        {
            ParseOutcome parsed = ParseText(text);
            if (parsed.Error.empty() != parses) {
                std::fprintf(stderr, "store_bench: a store of its own parses otherwise than meant: %s\n",
                             parsed.Error.c_str());
                std::exit(1);
            }
            std::string written = FormatText(parsed.Keys);
            if (parses && written.size() < text.size() / 2)
                std::exit(1);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best.Seconds = std::min(best.Seconds, took.count());
        best.PeakBytes = std::max(best.PeakBytes, peak - before);
    }
    return best;
}

} // namespace

int main()
{
    constexpr std::size_t kSmall = 64 * 1024;
    constexpr std::size_t kGrowth = 16;
    std::printf("store_bench: reading and writing a store of %zu KiB and one %zux as large; linear growth "
                "is about %zux for both\n",
                kSmall / 1024, kGrowth, kGrowth);
    for (const Shape& shape : kShapes) {
        const std::string small = shape.Make(kSmall);
        const std::string large = shape.Make(kSmall * kGrowth);
        const Cost a = Measure(small, shape.Parses);
        const Cost b = Measure(large, shape.Parses);
        const double textGrowth = static_cast<double>(large.size()) / static_cast<double>(small.size());
        std::printf("  %-24s text %5.1fx  time %5.1fx  memory %5.1fx  (%.2f ms, %.1f MiB for %zu KiB)\n", shape.Name,
                    textGrowth, b.Seconds / a.Seconds, static_cast<double>(b.PeakBytes) / a.PeakBytes, b.Seconds * 1e3,
                    b.PeakBytes / 1048576.0, large.size() / 1024);
    }
    return 0;
}
