// Where the pixels come from, chosen at start and changed only when the chosen source is refused: the
// one place that decides it.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::qt {

// The sources SWATCHLY_SCREEN_SOURCE may name, by these names. What each implements of PixelSource
// (Read, Why and Name are required: a source without one does not compile), and what it lacks:
//   X11 (XSource.h)      [ ] Refused: X's read answers at once, so the chooser passes it over when
//                            its first read fails   [ ] Begin/EndPick: every read is the screen now
//   Screencopy           [x] Refused: the compositor's connection broke
//                        [x] Begin/EndPick: frames without the cursor while a pick hides it
//                        asks its owner, the X screen, for the pointer and a sync (Screen.h)
//   KWin                 [x] Refused: KWin said no (where it is not on the bus it is not offered)
//                        [x] Waiting: its first picture of the whole screen on its way
//                        [x] Renew: a new picture of the whole screen for a frozen one
//                        [x] Begin/EndPick: a capture at once for every move, none for the same
//                            square again; its picture lets the held pick read again (Screen.h)
//   Portal               [ ] Refused: a desktop that asks the user may say yes later
//                        [x] Waiting: what the portal offers, a shot or the cast's first frame on its way
//                        [x] AsksUser: the desktop's "Screen Share" dialog is up (the window steps down)
//                        [x] Begin/EndPick: the cast's newest frame frozen for the whole drag, the cast
//                            paused; one Screenshot where there is no cast; its picture lets the held
//                            pick read again (Screen.h)
//   (no other source asks the user anything: AsksUser is theirs to leave out)
enum class SourceKind { X11, Screencopy, KWin, Portal };

// The sources to try, in order. Unset or empty: X's own read, then, where a Wayland compositor can be
// reached (an X client under XWayland may open its socket too), its screen interfaces. A name: that
// source alone. Nothing for a name that is none of them.
std::optional<std::vector<SourceKind>> SourcesNamed(const char* value, bool wayland);

// At start, before anything is shown: an unknown SWATCHLY_SCREEN_SOURCE is said in one line added to
// said, and the status to end with is returned.
std::optional<int> RefuseUnknownSource(std::string& said);

// One source to try. Made when its turn comes: null when the desktop does not offer it, or, with
// whyNot said, when it cannot be made here. A source taken only if its first read reads is passed
// over when that fails, as X's is under XWayland; any other is kept until it says it is refused, as a
// desktop that asks the user first cannot read at once.
struct Candidate {
    const char* name;
    std::function<std::unique_ptr<PixelSource>(std::string& whyNot)> make;
    PixelSource* borrowed = nullptr; // instead of make: a source that lives elsewhere
    bool onlyIfReads = false;
};

// The chosen source and those after it: reads go to the chosen one, and once it is refused, to the
// next that can be made.
class SourceChain final : public PixelSource {
public:
    // probe: the point the first read of each source reads (the screen's middle).
    SourceChain(std::vector<Candidate> candidates, int probeX, int probeY);
    const char* Name() const override { return current_ ? current_->Name() : "none"; }
    bool Read(int x, int y, int w, int h, COLORREF* out) override;
    std::string Why() const override;
    bool Refused() const override;
    bool Waiting() const override;
    bool AsksUser() const override { return current_ && current_->AsksUser(); }
    void Renew() override;
    void BeginPick() override;
    void EndPick() override;
    // Whether the source chosen reads now.
    bool Reads() const { return reads_; }

private:
    // Takes the next candidates in turn until one reads or is kept.
    void Advance();
    std::vector<Candidate> candidates_;
    std::size_t next_ = 0;
    int probeX_, probeY_;
    std::unique_ptr<PixelSource> owned_;
    PixelSource* current_ = nullptr;
    bool reads_ = false;
    bool picking_ = false;
    std::vector<std::string> unoffered_; // the names of those the desktop does not offer
    std::string notMade_;                // why the first that could not be made here was not
    std::string why_;                    // of the last one passed over
    bool refusedAfter_ = false;          // a source that could have read was refused
};

// Chooses the program's source and gives it to the screen. False when it cannot read (yet): that is
// said in one line on stderr, and every read fails until it can, so the program shows that nothing
// was read.
bool ChoosePixelSource();
// Where the source chosen has its first picture on the way: runs the event loop until it reads, for at
// most ms, for a program that cannot start without the screen (the command line's pick). False when
// it does not read by then, said in one line on stderr as ChoosePixelSource says it.
bool AwaitPixels(int ms);

} // namespace toolkit::qt
