/*
 * Chooses what the screen's pixels are read through and falls back when a source refuses.
 * ChoosePixelSource turns the environment into an ordered list of candidates and hands the screen
 * a SourceChain built on them. The chain probes candidates in order with a one-pixel read, settles
 * on one, and moves on for good once that one refuses. A source may still be waiting for its first
 * picture when the chain is installed; AwaitPixels then runs an event loop until there is an
 * answer or the time is up.
 */
#include "toolkit/qt/screen/Choose.h"

#include "toolkit/core/Gdi.h"
#include "toolkit/qt/Screen.h"
#include "toolkit/qt/screen/Desktops.h"
#include "toolkit/qt/screen/XSource.h"
#include "SwatchlyIdentity.h"

#include <QEventLoop>
#include <QTimer>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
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

// The desktops' module, loaded on first use and kept: from the program's lib folder where it is
// installed, else beside it (the build tree). Null, with why, when it cannot be loaded.
MakeDesktopSource Desktops(std::string& why)
{
    // Both statics are set up once, so a failed load is remembered like a good one and not tried
    // again. The text comes first because the initialiser of make writes to it.
    static std::string failed;
    static MakeDesktopSource make = [] () -> MakeDesktopSource {
        char self[4096];
        // readlink adds no terminating zero, so the string below is built from the returned
        // length.
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            failed = "the program's own folder is unknown";
            return nullptr;
        }
        std::string folder(self, static_cast<std::size_t>(n));
        // Keeps the last slash: /opt/bin/app becomes /opt/bin/, and names can be appended
        // directly.
        folder.erase(folder.rfind('/') + 1);
        const std::string name = "lib" SWATCHLY_COMMAND "-desktops.so";
        for (const std::string& path : {folder + SWATCHLY_MODULE_FROM_BIN "/" + name, folder + name}) {
            // Only an absent file leads on to the next folder. One that is there but does not
            // load, or lacks the entry, ends the search with its own reason.
            if (::access(path.c_str(), F_OK) != 0)
                continue;
            // RTLD_NOW resolves the module's functions here, where a missing one can be reported,
            // and not at some later call. The module stays open because the returned entry points
            // into it.
            void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                failed = std::string("its module did not load: ") + ::dlerror();
                return nullptr;
            }
            if (void* entry = ::dlsym(module, MakeDesktopSourceName))
                return reinterpret_cast<MakeDesktopSource>(entry);
            failed = "its module has no entry " + std::string(MakeDesktopSourceName);
            return nullptr;
        }
        failed = "its module " + name + " is not installed";
        return nullptr;
    }();
    // Empty after a good load. SourceChain::Advance relies on this: no source and no reason means
    // the desktop does not offer it.
    why = failed;
    return make;
}
} // namespace

// An unset or empty value gives the session's default order, a known name gives that source alone
// with no fallback, and any other value gives nullopt.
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

std::optional<int> RefuseUnknownSource(std::string& said)
{
    const char* value = std::getenv(Variable);
    // A null value is accepted by SourcesNamed, so value is not null past this point. The wayland
    // argument affects only the default list, not whether a name is known.
    if (SourcesNamed(value, true))
        return std::nullopt;
    std::string shown(value);
    // The cast keeps UTF-8 bytes from 0x80 up, which would be negative in a signed char and so be
    // replaced.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?'; // one line, whatever the variable holds
    said += SWATCHLY_COMMAND ": " + std::string(Variable) + "=" + shown +
            " names no screen source; it may be x11, screencopy, kwin or portal.\n";
    return 2;
}

// Probes at once, so Reads, Waiting and Why can be asked as soon as the chain is built.
SourceChain::SourceChain(std::vector<Candidate> candidates, int probeX, int probeY)
    : candidates_(std::move(candidates)), probeX_(probeX), probeY_(probeY)
{
    Advance();
}

// Drops the current source and takes the next candidate that will do. next_ only grows, so a
// candidate once passed over is not tried again. When the list runs out, current_ stays null and
// the chain counts as refused.
void SourceChain::Advance()
{
    reads_ = false;
    owned_.reset(); // a borrowed one stays its owner's
    current_ = nullptr;
    while (next_ < candidates_.size()) {
        Candidate& c = candidates_[next_++];
        std::string whyNot;
        std::unique_ptr<PixelSource> made = c.borrowed ? nullptr : c.make(whyNot);
        PixelSource* source = c.borrowed ? c.borrowed : made.get();
        if (!source) {
            // No reason given means the desktop lacks the interface; a reason means this
            // installation could not make the source. Only the first such reason is kept.
            if (whyNot.empty())
                unoffered_.emplace_back(c.name);
            else if (notMade_.empty())
                notMade_ = std::string(c.name) + " cannot be used: " + whyNot;
            continue;
        }
        COLORREF probe = 0;
        reads_ = source->Read(probeX_, probeY_, 1, 1, &probe);
        // A failed probe alone rules out only a candidate marked onlyIfReads. Others must also
        // have refused, so one whose first picture is still on its way is kept.
        if (!reads_ && (c.onlyIfReads || source->Refused())) {
            // Said as its reads say it, should nothing after it be offered.
            why_ = c.onlyIfReads ? source->Why() : std::string(source->Name()) + ": " + source->Why();
            refusedAfter_ = !c.onlyIfReads;
            continue;
        }
        // Ownership passes on only now; a source made and then turned down is destroyed at the end
        // of its round.
        owned_ = std::move(made);
        current_ = source;
        // A source that takes over in the middle of a pick has not been told of it yet.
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
    // Without a refusal the failure may pass, so the source stays and the caller may read again.
    if (!current_->Refused())
        return false;
    // The reason is copied before Advance, which destroys an owned source. The read is then
    // repeated once through the successor, so the caller need not notice the change.
    why_ = std::string(current_->Name()) + ": " + current_->Why();
    refusedAfter_ = true;
    Advance();
    return current_ && current_->Read(x, y, w, h, out);
}

std::string SourceChain::Why() const
{
    if (current_)
        return current_->Why();
    // Nothing left to read through. A refusal says most, then what this installation lacks; else what
    // the desktop lacks.
    if (!refusedAfter_ && !notMade_.empty())
        return notMade_;
    if (refusedAfter_ || unoffered_.empty())
        return why_.empty() ? std::string("no screen source can be reached") : why_;
    std::string list;
    for (const std::string& name : unoffered_)
        list += (list.empty() ? "" : ", ") + name;
    return "the desktop offers none of the screen interfaces " SWATCHLY_NAME " reads through (" + list +
           "); a compositor, or a desktop portal, that offers one would let it read";
}

// One source's refusal is handled inside Read; the chain itself refuses only when no source is
// left.
bool SourceChain::Refused() const { return !current_; }

bool SourceChain::Waiting() const { return current_ && current_->Waiting(); }

void SourceChain::Renew()
{
    if (current_)
        current_->Renew();
}

void SourceChain::BeginPick()
{
    // Kept even when there is no current source, for Advance to pass on.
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
        // X's source is borrowed from the screen, so the chain never deletes it. As the sole
        // candidate it is kept after a failed probe unless it refuses.
        case SourceKind::X11:
            // Only where something else may read what it cannot.
            candidates.push_back({"X's own read", nullptr, x, kinds->size() > 1});
            break;
        case SourceKind::Screencopy:
        case SourceKind::KWin:
        case SourceKind::Portal: {
            const char* name = kind == SourceKind::Screencopy ? "wlr-screencopy"
                               : kind == SourceKind::KWin     ? "KWin's ScreenShot2"
                                                              : "the desktop portal's Screenshot";
            // KWin's and the portal's pictures come later than their reads: one that came for a read it
            // missed lets the program read again.
            candidates.push_back({name, [=](std::string& whyNot) {
                                      // Runs only when the chain reaches this candidate, so the
                                      // module is not loaded while an earlier one serves.
                                      const MakeDesktopSource make = Desktops(whyNot);
                                      return std::unique_ptr<PixelSource>(
                                          make ? make(static_cast<int>(kind), width, height,
                                                      [] { TheScreen().PixelsArrived(); })
                                               : nullptr);
                                  }});
            break;
        }
        }
    }
    screen.UsePixels(nullptr);
    auto chain = std::make_unique<SourceChain>(std::move(candidates), width / 2, height / 2);
    // Asked before the move below, which leaves chain null.
    const bool reads = chain->Reads(), waiting = chain->Waiting();
    const std::string why = chain->Why();
    screen.UsePixels(std::move(chain));
    // Said once, as every failed read is; the window starts showing that nothing was read. A source
    // whose first picture is on its way has nothing to say yet.
    if (!reads && !waiting)
        gdi::ReadFailed(why);
    // Also false while a source is still waiting, the case AwaitPixels handles.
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
    // The callback refers to the local loop, so it is taken back below before the loop goes out of
    // scope.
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
    // Whatever ended the loop, a real read decides the result.
    if (screen.Read(screen.Width() / 2, screen.Height() / 2, 1, 1, &probe))
        return true;
    // Still waiting means the time ran out. The seconds are whole: 2500 ms is reported as 2 s.
    gdi::ReadFailed(pixels->Waiting() ? std::string("the desktop gave no picture within ") + std::to_string(ms / 1000) +
                                            " s"
                                      : screen.Why());
    return false;
}

} // namespace toolkit::qt
