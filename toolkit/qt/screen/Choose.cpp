#include "toolkit/qt/screen/Choose.h"

#include "toolkit/core/Gdi.h"
#include "toolkit/qt/XScreen.h"
#include "toolkit/qt/screen/KWin.h"
#include "toolkit/qt/screen/Portal.h"
#include "toolkit/qt/screen/Screencopy.h"
#include "toolkit/qt/screen/XSource.h"
#include "SwatchlyIdentity.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <ostream>
#include <string_view>

namespace toolkit::qt {

namespace {
constexpr const char* Variable = "SWATCHLY_SCREEN_SOURCE";

struct Named {
    std::string_view name;
    SourceKind kind;
};
constexpr Named Names[] = {
    {"x11", SourceKind::X11},
    {"screencopy", SourceKind::Screencopy},
    {"kwin", SourceKind::KWin},
    {"portal", SourceKind::Portal},
};
} // namespace

std::optional<std::vector<SourceKind>> SourcesNamed(const char* value, bool wayland)
{
    if (!value || !*value) {
        if (!wayland)
            return std::vector<SourceKind>{SourceKind::X11};
        return std::vector<SourceKind>{SourceKind::X11, SourceKind::Screencopy, SourceKind::KWin, SourceKind::Portal};
    }
    for (const Named& n : Names)
        if (n.name == value)
            return std::vector<SourceKind>{n.kind};
    return std::nullopt;
}

std::optional<int> RefuseUnknownSource(std::ostream& err)
{
    const char* value = std::getenv(Variable);
    if (SourcesNamed(value, true))
        return std::nullopt;
    std::string shown(value);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?'; // one line, whatever the variable holds
    err << SWATCHLY_COMMAND ": " << Variable << "=" << shown
        << " names no screen source; it may be x11, screencopy, kwin or portal.\n";
    return 2;
}

SourceChain::SourceChain(std::vector<Candidate> candidates, int probeX, int probeY)
    : candidates_(std::move(candidates)), probeX_(probeX), probeY_(probeY)
{
    Advance();
}

void SourceChain::Advance()
{
    reads_ = false;
    owned_.reset(); // a borrowed one stays its owner's
    current_ = nullptr;
    while (next_ < candidates_.size()) {
        Candidate& c = candidates_[next_++];
        std::unique_ptr<PixelSource> made = c.borrowed ? nullptr : c.make();
        PixelSource* source = c.borrowed ? c.borrowed : made.get();
        if (!source) {
            unoffered_.emplace_back(c.name);
            continue;
        }
        COLORREF probe = 0;
        reads_ = source->Read(probeX_, probeY_, 1, 1, &probe);
        if (!reads_ && (c.onlyIfReads || source->Refused())) {
            // Said as its reads say it, should nothing after it be offered.
            why_ = c.onlyIfReads ? source->Why() : std::string(source->Name()) + ": " + source->Why();
            refusedAfter_ = !c.onlyIfReads;
            continue;
        }
        owned_ = std::move(made);
        current_ = source;
        if (picking_)
            current_->BeginPick();
        return;
    }
}

bool SourceChain::Read(int x, int y, int w, int h, COLORREF* out)
{
    if (!current_)
        return false;
    if (current_->Read(x, y, w, h, out)) {
        reads_ = true;
        return true;
    }
    reads_ = false;
    if (!current_->Refused())
        return false;
    why_ = std::string(current_->Name()) + ": " + current_->Why();
    refusedAfter_ = true;
    Advance();
    return current_ && current_->Read(x, y, w, h, out);
}

std::string SourceChain::Why() const
{
    if (current_)
        return current_->Why();
    // Nothing left to read through. A refusal says most; else what the desktop lacks.
    if (refusedAfter_ || unoffered_.empty())
        return why_.empty() ? std::string("no screen source can be reached") : why_;
    std::string list;
    for (const std::string& name : unoffered_)
        list += (list.empty() ? "" : ", ") + name;
    return "the desktop offers none of the screen interfaces " SWATCHLY_NAME " reads through (" + list +
           "); a compositor, or a desktop portal, that offers one would let it read";
}

bool SourceChain::Refused() const { return !current_; }

bool SourceChain::Waiting() const { return current_ && current_->Waiting(); }

void SourceChain::Renew()
{
    if (current_)
        current_->Renew();
}

void SourceChain::BeginPick()
{
    picking_ = true;
    if (current_)
        current_->BeginPick();
}

void SourceChain::EndPick()
{
    picking_ = false;
    if (current_)
        current_->EndPick();
}

bool ChoosePixelSource()
{
    XScreen& screen = TheScreen();
    const int width = screen.Width(), height = screen.Height();
    XSource* x = screen.X();
    if (!x)
        return false;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::optional<std::vector<SourceKind>> kinds = SourcesNamed(std::getenv(Variable), wayland && *wayland);
    if (!kinds)
        return false; // refused at start already
    std::vector<Candidate> candidates;
    for (const SourceKind kind : *kinds) {
        switch (kind) {
        case SourceKind::X11:
            // Only where something else may read what it cannot.
            candidates.push_back({"X's own read", nullptr, x, kinds->size() > 1});
            break;
        case SourceKind::Screencopy:
            candidates.push_back({"wlr-screencopy", [=] { return MakeScreencopySource(width, height); }});
            break;
        case SourceKind::KWin:
            // Its pictures come later than its reads: one that came for a read it missed lets the
            // program read again.
            candidates.push_back({"KWin's ScreenShot2", [=] {
                                      return MakeKWinSource(width, height, [] { TheScreen().PixelsArrived(); });
                                  }});
            break;
        case SourceKind::Portal:
            candidates.push_back({"the desktop portal's Screenshot", [=] {
                                      return MakePortalSource(width, height, [] { TheScreen().PixelsArrived(); });
                                  }});
            break;
        }
    }
    screen.UsePixels(nullptr);
    auto chain = std::make_unique<SourceChain>(std::move(candidates), width / 2, height / 2);
    const bool reads = chain->Reads(), waiting = chain->Waiting();
    const std::string why = chain->Why();
    screen.UsePixels(std::move(chain));
    // Said once, as every failed read is; the window starts showing that nothing was read. A source
    // whose first picture is on its way has nothing to say yet.
    if (!reads && !waiting)
        gdi::ReadFailed(why);
    return reads;
}

bool AwaitPixels(int ms)
{
    XScreen& screen = TheScreen();
    PixelSource* pixels = screen.Pixels();
    if (!pixels || !pixels->Waiting())
        return false; // said already
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    screen.OnPixelsArrived([&] { loop.quit(); });
    // A refusal, or an answer that is no picture, ends the wait as well.
    QTimer answered;
    QObject::connect(&answered, &QTimer::timeout, &loop, [&] {
        if (!pixels->Waiting())
            loop.quit();
    });
    answered.start(10);
    loop.exec();
    screen.OnPixelsArrived(nullptr);
    COLORREF probe = 0;
    if (screen.Read(screen.Width() / 2, screen.Height() / 2, 1, 1, &probe))
        return true;
    gdi::ReadFailed(pixels->Waiting() ? std::string("the desktop gave no picture within ") + std::to_string(ms / 1000) +
                                            " s"
                                      : screen.Why());
    return false;
}

} // namespace toolkit::qt
