// A captured frame read in X pixels: under XWayland they are logical, the frame is the output's device
// pixels, and each X pixel must read the one device pixel at its top-left corner.
#include "toolkit/qt/screen/Choose.h"
#include "toolkit/qt/screen/KWin.h"
#include "toolkit/wayland/ScreenFrame.h"

#include <QImage>

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using toolkit::qt::ReadFrame;
using toolkit::qt::ScreenFrame;

// A frame whose every device pixel tells its own place: 0x00RRGGBB with x in red and green, y in blue.
ScreenFrame Numbered(int width, int height, int logicalWidth, int logicalHeight, int left = 0, int top = 0)
{
    ScreenFrame f;
    f.width = width;
    f.height = height;
    // The scale is given only by the ratio of the two sizes: 1280 device pixels over 853 logical
    // ones is about 1.5, so X pixel 3 falls at device 4.5 and reads pixel 4.
    f.logicalWidth = logicalWidth;
    f.logicalHeight = logicalHeight;
    // The place of the frame's top-left corner among the X pixels; it may be negative, for a
    // monitor left of or above 0, 0.
    f.left = left;
    f.top = top;
    // Rows go in top to bottom, so pixel (x, y) lies at y * width + x, which Region counts on. y
    // has only the low byte: a frame taller than 256 rows would spill into x's bits and two places
    // could share a number. Pixel (1278, 3) becomes 0x04FE03, which At gives back as red 0x04,
    // green 0xFE, blue 3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.pixels.push_back(static_cast<std::uint32_t>(x << 8 | y));
    return f;
}

// The device pixel (x, y) of a Numbered frame as a COLORREF.
COLORREF At(int x, int y) { return RGB(x >> 8, x & 0xFF, y); }

// Every source's frames: a whole area (KWin's, the portal's), or a region of an output that starts
// some device pixels into it (screencopy's).
ScreenFrame Region(ScreenFrame whole, int originX, int originY, int width, int height)
{
    // The copy keeps the logical size and the corner of the whole output, so X positions are still
    // counted from the output and not from the region.
    ScreenFrame f = whole;
    // Once width and height shrink to the region, the output's full device size survives only
    // here, and the scale has to come from it: 64 over 32, not 20 over 32.
    f.areaWidth = whole.width;
    f.areaHeight = whole.height;
    f.originX = originX;
    f.originY = originY;
    f.width = width;
    f.height = height;
    // The copy brought the whole output's pixels along; without this the region's would be
    // appended behind them.
    f.pixels.clear();
    // The region must lie inside the whole frame, for nothing here checks it. Copied pixels keep
    // the numbers they had on the output: the first one of a region at (10, 6) of a 64-wide frame
    // is index 6 * 64 + 10 = 394 and still says (10, 6).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.pixels.push_back(whole.pixels[static_cast<std::size_t>((originY + y) * whole.width + originX + x)]);
    return f;
}

// Each case reads a single X pixel and tells from the colour which device pixel was taken, so a
// read one pixel off names the wrong place instead of passing by chance.
TEST(ScreenFrame, EachXPixelReadsTheDevicePixelAtItsCornerAndNothingBesideTheFrameIsRead)
{
    const ScreenFrame scale2 = Numbered(64, 48, 32, 24);
    // The offset from the corner is what gets scaled: X pixel (-1, -1) is 39 right and 19 below
    // it, so device 58.5 and 28.5, rounded down to (58, 28).
    const ScreenFrame leftOfZero = Numbered(60, 30, 40, 20, -40, -20); // scale 1.5, above and left of 0, 0
    // For a region the expected place is counted on the whole output. The region at (10, 6) of 20
    // x 12 holds device columns 10 to 29, so X pixel 14 (device 28) is in it and X pixel 4 (device
    // 8) is not.
    struct Case {
        const char* what;
        ScreenFrame frame;
        int x, y;             // X pixel read
        int deviceX, deviceY; // the device pixel it must be; -1: not read
    } cases[] = {
        {"scale 1", Numbered(64, 48, 64, 48), 17, 9, 17, 9},
        {"scale 2: the X screen is half the frame", scale2, 17, 9, 34, 18},
        {"scale 2, first X pixel", scale2, 0, 0, 0, 0},
        {"scale 2, last X pixel", scale2, 31, 23, 62, 46},
        {"scale 2, one past the last", scale2, 32, 23, -1, -1},
        {"scale 1.5 (853 X pixels across 1280)", Numbered(1280, 8, 853, 8), 852, 3, 1278, 3},
        {"scale 1.5, an odd X pixel", Numbered(1280, 8, 853, 8), 3, 1, 4, 1},
        {"a monitor right of another", Numbered(40, 20, 40, 20, 100, 0), 117, 5, 17, 5},
        {"left of that monitor, on none", Numbered(40, 20, 40, 20, 100, 0), 99, 5, -1, -1},
        {"a monitor left of and above 0, 0: its first pixel", leftOfZero, -40, -20, 0, 0},
        {"that monitor at scale 1.5, its last", leftOfZero, -1, -1, 58, 28},
        {"right of it, at 0, 0", leftOfZero, 0, 0, -1, -1},
        {"a region of an output at scale 2", Region(scale2, 10, 6, 20, 12), 9, 5, 18, 10},
        {"that region's last device pixel", Region(scale2, 10, 6, 20, 12), 14, 8, 28, 16},
        {"on the output, beside the region", Region(scale2, 10, 6, 20, 12), 4, 5, -1, -1},
        {"an empty frame", ScreenFrame{}, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        // No case expects this colour, its blue being higher than any row number used, so a read
        // that reports success without writing fails the comparison.
        COLORREF got = 0x00ABCDEF;
        const bool read = ReadFrame(c.frame, c.x, c.y, 1, 1, &got);
        // Only deviceX marks a read that must fail; what such a read leaves in got is not judged.
        if (c.deviceX < 0) {
            EXPECT_FALSE(read) << c.what << ": read as " << std::hex << got;
            continue;
        }
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(got, At(c.deviceX, c.deviceY)) << c.what;
    }
}

// The square comes back row by row in X pixels. With its corner at device (20, 10), the middle
// entry, square[4], must be device pixel (22, 12).
TEST(ScreenFrame, ASquareAtScaleTwoStepsTwoDevicePixelsAPixelAndIsReadWholeOrNotAtAll)
{
    const ScreenFrame frame = Numbered(64, 48, 32, 24);
    COLORREF square[9];
    ASSERT_TRUE(ReadFrame(frame, 10, 5, 3, 3, square));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(square[row * 3 + col], At(20 + 2 * col, 10 + 2 * row)) << row << "," << col;
    // This monitor covers X columns 100 to 139 and rows 0 to 19; the reads below go one pixel over
    // its right edge, one over its bottom edge, and then end exactly on its last pixel.
    const ScreenFrame right = Numbered(40, 20, 40, 20, 100, 0);
    COLORREF c[4] = {};
    EXPECT_FALSE(ReadFrame(right, 139, 0, 2, 1, c));  // partly right of it
    EXPECT_FALSE(ReadFrame(right, 100, 19, 1, 2, c)); // partly below it
    EXPECT_TRUE(ReadFrame(right, 138, 18, 2, 2, c));
    // Here x plus the width does not fit an int, so a bounds check that adds them in int could
    // wrap to a negative number and let the square through.
    EXPECT_FALSE(ReadFrame(right, 0x7FFFFFFF, 0, 2, 1, c)) << "a square past the largest X position";
}

// KWin's answer is outside input: a picture it does not describe, or one of another area, is no frame.
TEST(KWinFrame, OnlyAPictureAsTheAnswerDescribesItBecomesAFrame)
{
    using toolkit::qt::KWinFrame;
    // An area of 2 x 1 X pixels at scale 2: 4 x 2 device pixels, 32-bit, rows 16 bytes apart.
    QByteArray argb(4 * 4 * 2, '\0');
    auto* p = reinterpret_cast<std::uint32_t*>(argb.data());
    // Pixel i holds i + 1 times 0x102030, so each differs. The second X pixel starts at device
    // column 2, hence 3 * 0x102030 = 0x306090 in the check below. The largest, 0x810180, stays
    // clear of the alpha byte.
    for (int i = 0; i < 8; ++i)
        p[i] = 0xFF000000u | static_cast<std::uint32_t>(0x102030 * (i + 1));
    // Kept as an int because the format arrives as a bare number, which is also how the cases
    // below can pass 9999.
    const int argb32 = QImage::Format_ARGB32;
    ScreenFrame frame;
    ASSERT_TRUE(KWinFrame(50, 60, 2, 1, 4, 2, 16, argb32, argb, frame));
    COLORREF two[2] = {};
    ASSERT_TRUE(ReadFrame(frame, 50, 60, 2, 1, two));
    EXPECT_EQ(two[0], RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(two[1], RGB(0x30, 0x60, 0x90)) << "the device pixel under the second X pixel's corner";

    // Every case keeps the area accepted above and spoils the description or the bytes. The row of
    // 1 << 30 pixels takes 2^32 bytes, which is 0 in 32 bits, so a stride of 16 would look long
    // enough. The 4000 x 2 picture agrees with its own stride and byte count; only its size
    // against a 2 x 1 area gives it away.
    struct Case {
        const char* what;
        int width, height, stride, format;
        QByteArray bytes;
    } cases[] = {
        {"64-bit pixels in rows of 32-bit ones (its image would be null)", 4, 2, 16, QImage::Format_RGBA64, argb},
        {"a stride shorter than a row", 4, 2, 12, argb32, argb},
        {"fewer bytes than the rows", 4, 2, 16, argb32, argb.left(20)},
        {"a width whose row overflows an int", 1 << 30, 1, 16, argb32, argb},
        {"far more pixels than the area at any scale", 4000, 2, 16000, argb32, QByteArray(32000, '\0')},
        {"no format", 4, 2, 16, QImage::Format_Invalid, argb},
        {"a format Qt does not have", 4, 2, 16, 9999, argb},
        {"no picture", 0, 0, 16, argb32, argb},
    };
    for (const Case& c : cases) {
        ScreenFrame f;
        EXPECT_FALSE(KWinFrame(50, 60, 2, 1, c.width, c.height, c.stride, c.format, c.bytes, f)) << c.what;
    }
}

} // namespace

// ---- the choice of the screen source ----

namespace {

using toolkit::qt::Candidate;
using toolkit::qt::SourceChain;
using toolkit::qt::SourceKind;
using toolkit::qt::SourcesNamed;

// A source that reads, waits or is refused as a test says, and counts its reads.
class Scripted final : public toolkit::qt::PixelSource {
public:
    Scripted(const char* name, bool reads, bool refused) : name_(name), reads_(reads), refused_(refused) {}
    const char* Name() const override { return name_; }
    // Writes one colour whatever the size asked for, enough for the 1 x 1 reads of these tests,
    // and leaves out untouched on a miss.
    bool Read(int, int, int, int, COLORREF* out) override
    {
        ++reads;
        if (reads_)
            *out = RGB(1, 2, 3);
        return reads_;
    }
    std::string Why() const override { return std::string(name_) + (refused_ ? " refused" : " waits"); }
    bool Refused() const override { return refused_; }
    // Lets a test refuse a source the chain has already chosen; there is no way back, and whether
    // it reads is left as it was.
    void Refuse() { refused_ = true; }
    int reads = 0;

private:
    const char* name_;
    bool reads_, refused_;
};

// The candidates, each made when its turn comes; made[i] counts how often the i-th was made.
struct Script {
    // When offered is false no source is made at all, and the other two flags have no effect.
    struct Entry {
        const char* name;
        bool offered, reads, refused;
    };
    // The makers hold a pointer to this Script, so it must outlive the chain that calls them and
    // must not be moved. Each takes its entry and index by copy, since the list may be gone and
    // made may have been reallocated by the time it runs.
    std::vector<Candidate> Candidates(std::initializer_list<Entry> entries)
    {
        std::vector<Candidate> candidates;
        for (const Entry& e : entries) {
            const std::size_t i = made.size();
            made.push_back(0);
            candidates.push_back({e.name, [this, e, i](std::string&) -> std::unique_ptr<toolkit::qt::PixelSource> {
                                      // Counted before the offer is looked at, so a candidate that
                                      // turns out not to be offered still shows as tried.
                                      ++made[i];
                                      // The reason string is left empty here, which the chain
                                      // reports differently from a maker that fills it in.
                                      if (!e.offered)
                                          return nullptr;
                                      auto s = std::make_unique<Scripted>(e.name, e.reads, e.refused);
                                      last = s.get();
                                      return s;
                                  }});
        }
        return candidates;
    }
    std::vector<int> made;
    // The source made most recently, owned by whoever received it from the maker; it dangles once
    // that owner lets it go.
    Scripted* last = nullptr;
};

} // namespace

// The second argument tells whether X runs under XWayland. It matters only while the variable is
// unset or empty: a named source is taken either way, as with screencopy on plain X.
TEST(ScreenSource, TheVariableNamesOneSourceAndAnUnknownNameNone)
{
    using V = std::vector<SourceKind>;
    // The order is part of the check, since the chain tries its candidates in turn.
    const V automatic{SourceKind::X11, SourceKind::Screencopy, SourceKind::KWin, SourceKind::Portal};
    EXPECT_EQ(SourcesNamed(nullptr, false), V{SourceKind::X11}) << "plain X: X alone";
    EXPECT_EQ(SourcesNamed("", false), V{SourceKind::X11});
    EXPECT_EQ(SourcesNamed(nullptr, true), automatic) << "under XWayland: X first, then the compositor's";
    EXPECT_EQ(SourcesNamed("x11", true), V{SourceKind::X11});
    EXPECT_EQ(SourcesNamed("screencopy", false), V{SourceKind::Screencopy});
    EXPECT_EQ(SourcesNamed("kwin", true), V{SourceKind::KWin});
    EXPECT_EQ(SourcesNamed("portal", true), V{SourceKind::Portal});
    // Names match exactly: case, stray spaces and lists are not forgiven, and the result is no
    // list at all rather than the automatic one.
    for (const char* unknown : {"X11", "wayland", " x11", "portal ", "kwin,portal"})
        EXPECT_FALSE(SourcesNamed(unknown, true)) << unknown;

    ::setenv("SWATCHLY_SCREEN_SOURCE", "pipewire\nx", 1);
    std::string err;
    EXPECT_EQ(toolkit::qt::RefuseUnknownSource(err), 2);
    // The line break in the variable is shown as a question mark, so the message stays on one
    // line.
    EXPECT_EQ(err, "swatchly: SWATCHLY_SCREEN_SOURCE=pipewire?x names no screen source; it may be x11, "
                         "screencopy, kwin or portal.\n");
    ::setenv("SWATCHLY_SCREEN_SOURCE", "kwin", 1);
    EXPECT_FALSE(toolkit::qt::RefuseUnknownSource(err));
    ::unsetenv("SWATCHLY_SCREEN_SOURCE");
    EXPECT_FALSE(toolkit::qt::RefuseUnknownSource(err));
}

// X and the others are treated differently on a miss: an X that does not read is passed over
// though it never says it is refused, while a KWin in the same state is kept as waiting.
TEST(ScreenSource, TheFirstThatReadsOrWaitsIsChosenAndTheNextOnlyOnceItIsRefused)
{
    Scripted x("X", false, false);
    struct Case {
        const char* what;
        bool xReads;
        // The list does not own its entries. They live as long as cases only because they are
        // written in place within its initializer; a list handed over from a function would
        // dangle.
        std::initializer_list<Script::Entry> after;
        const char* chosen; // nullptr: none
        std::vector<int> made;
    } cases[] = {
        {"X reads: nothing else is even made", true, {{"screencopy", true, true, false}}, "X", {0}},
        {"screencopy reads",
         false,
         {{"screencopy", true, true, false}, {"KWin", true, true, false}},
         "screencopy",
         {1, 0}},
        {"not offered, refused, then one that waits for the user",
         false,
         {{"screencopy", false, false, false}, {"KWin", true, false, true}, {"portal", true, false, false}},
         "portal",
         {1, 1, 1}},
        {"one that waits is kept: the next is not asked meanwhile",
         false,
         {{"KWin", true, false, false}, {"portal", true, true, false}},
         "KWin",
         {1, 0}},
        {"none offered", false, {{"screencopy", false, false, false}, {"portal", false, false, false}}, nullptr, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chain is given a pointer to x and not a copy, so x stays outside the loop and is set
        // afresh before each chain is built.
        x = Scripted("X", c.xReads, false);
        Script script;
        std::vector<Candidate> candidates{{"X's own read", nullptr, &x, true}};
        for (Candidate& k : script.Candidates(c.after))
            candidates.push_back(std::move(k));
        // Building the chain is enough to choose: the name and the counts are checked below
        // without a single Read from the test.
        SourceChain chain(std::move(candidates), 10, 10);
        EXPECT_EQ(chain.Refused(), c.chosen == nullptr);
        if (c.chosen) {
            EXPECT_STREQ(chain.Name(), c.chosen);
        }
        EXPECT_EQ(script.made, c.made);
    }
}

TEST(ScreenSource, ARefusalLaterMovesTheReadsOnAndNothingOfferedIsSaidForWhatItIs)
{
    Scripted x("X", false, false);
    Script script;
    std::vector<Candidate> candidates{{"X's own read", nullptr, &x, true}};
    for (Candidate& k : script.Candidates({{"KWin", true, false, false}, {"portal", true, true, false}}))
        candidates.push_back(std::move(k));
    SourceChain chain(std::move(candidates), 10, 10);
    ASSERT_STREQ(chain.Name(), "KWin");
    // Must be fetched before the chain moves on, since making the portal's source overwrites last.
    Scripted* kwin = script.last;
    COLORREF c = 0;
    EXPECT_FALSE(chain.Read(0, 0, 1, 1, &c)) << "KWin still waits";
    EXPECT_EQ(script.made[1], 0);
    // The chain is not told of this; it has to notice by itself during the next Read and serve
    // that same call from the portal.
    kwin->Refuse();
    EXPECT_TRUE(chain.Read(0, 0, 1, 1, &c)) << "the read that met the refusal is served by the next";
    EXPECT_STREQ(chain.Name(), "portal");
    EXPECT_EQ(c, RGB(1, 2, 3));

    // Under a compositor with none of the interfaces, the reason is that, not X's refusal.
    x = Scripted("X", false, false);
    Script none;
    std::vector<Candidate> bare{{"X's own read", nullptr, &x, true}};
    // Neither maker gives a reason, so the chain blames the desktop and lists these names in their
    // order, leaving X out.
    for (Candidate& k : none.Candidates({{"wlr-screencopy", false, false, false}, {"KWin's ScreenShot2", false, false, false}}))
        bare.push_back(std::move(k));
    SourceChain nothing(std::move(bare), 10, 10);
    EXPECT_FALSE(nothing.Read(0, 0, 1, 1, &c));
    EXPECT_EQ(nothing.Why(), "the desktop offers none of the screen interfaces Swatchly reads through (wlr-screencopy, "
                             "KWin's ScreenShot2); a compositor, or a desktop portal, that offers one would let it read");

    // Where the installation lacks what a source needs, that is the reason, not the desktop.
    std::vector<Candidate> broken{{"X's own read", nullptr, &x, true}};
    // A maker that returns nothing but fills in whyNot has its own words passed on behind the
    // candidate's name.
    broken.push_back({"wlr-screencopy", [](std::string& whyNot) -> std::unique_ptr<toolkit::qt::PixelSource> {
                          whyNot = "its module did not load";
                          return nullptr;
                      }});
    SourceChain lacking(std::move(broken), 10, 10);
    EXPECT_EQ(lacking.Why(), "wlr-screencopy cannot be used: its module did not load");
}
