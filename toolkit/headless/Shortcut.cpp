// The shortcut and the one-shot pick, scripted: the test says which shortcuts other programs hold,
// presses the held one, and answers the pick.
#include "toolkit/Shortcut.h"

#include "toolkit/core/Backend.h"
#include "toolkit/headless/Headless.h"

namespace toolkit {

namespace {
std::string held;
std::function<void()> onPressed;
// ShortcutsHeldElsewhere hands out this set itself, so a test fills it in place and the next
// HoldShortcut sees the change.
std::set<std::string> elsewhere;
std::function<void(std::optional<PickedPoint>)> onPicked;
} // namespace

bool HoldShortcut(Form&, const std::string& keys, std::function<void()> pressed, std::string& why)
{
    // Refused before anything is stored, so the shortcut held until now and its handler stay in
    // force.
    if (elsewhere.contains(keys)) {
        why = "Another program holds " + keys + ".";
        return false;
    }
    held = keys;
    // Empty keys let go of the shortcut: the handler is dropped too, and PressShortcut then
    // returns false.
    onPressed = keys.empty() ? nullptr : std::move(pressed);
    return true;
}

std::string ShortcutReach() { return {}; }

void StartPickAnywhere(Form&, std::function<std::string(COLORREF)>, std::function<void(std::optional<PickedPoint>)> picked)
{
    // While one pick is open a second is ignored, and its callback is never called.
    if (!onPicked)
        onPicked = std::move(picked);
}

} // namespace toolkit

namespace toolkit::headless {

const std::string& HeldShortcut() { return held; }
std::set<std::string>& ShortcutsHeldElsewhere() { return elsewhere; }

bool PressShortcut()
{
    if (!onPressed)
        return false;
    Dispatch(onPressed);
    return true;
}

bool PickAnywhereOpen() { return static_cast<bool>(onPicked); }

void AnswerPickAnywhere(std::optional<POINT> point)
{
    auto picked = std::move(onPicked);
    // A moved-from std::function may still hold something. Emptied before the dispatch, it lets
    // the callback start a new pick.
    onPicked = nullptr;
    if (!picked)
        return;
    std::optional<PickedPoint> result;
    if (point)
        result = PickedPoint{*point, Screen().At(point->x, point->y)};
    Dispatch([&] { picked(result); });
}

void ResetShortcuts()
{
    held.clear();
    onPressed = nullptr;
    elsewhere.clear();
    onPicked = nullptr;
}

} // namespace toolkit::headless
