/*
 * Stands in for a desktop with plain variables in memory: test calls act as the user, and the
 * toolkit's backend calls are recorded or answered from the same variables. Pointer events find
 * their target through HitTest or the capture, convert the position to the control's scale and run
 * the handler through Dispatch. Menus and save dialogs stay open here until the test answers or
 * dismisses them. The state is shared by the whole process, so Reset clears what an earlier test
 * left, and Start comes before anything that relies on the started form.
 */
#include "toolkit/headless/Headless.h"

#include "toolkit/core/Backend.h"
#include "toolkit/core/Gdi.h"

#include <cmath>
#include <utility>

namespace toolkit::headless {

namespace {
ScriptedScreen screen;
ClipboardRecord clipboard;
Outcome outcome;
// Set by Press and cleared by Release once no button is held; in between, moves and presses go to
// this control wherever the pointer is.
Control* captured = nullptr;
// The pressed buttons as bits, so 1 and 2 held together make 3.
std::int16_t held = 0;
// Kept because EventDone is given no form but has to deliver a pending move to one.
Form* started = nullptr;
Control* caret = nullptr;
bool keyboardTaken = false;
bool movePending = false;
std::optional<PoppedMenu> menu;
std::optional<SaveRequest> saveDialog;
std::function<void()> duringMessage; // the test's events inside the next message box's loop

using backend::Px;

// Keeps no state of its own but looks at the scripted screen on each call, so a change by the test
// or by Reset shows at once.
class Source final : public backend::ScreenSource {
public:
    int Width() override { return screen.width; }
    int Height() override { return screen.height; }
    bool Read(int x, int y, int w, int h, COLORREF* out) override
    {
        // Counted before the refusal, so failed reads count too.
        ++screen.reads;
        if (screen.unreadable)
            return false;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                *out++ = screen.At(x + col, y + row);
        return true;
    }
    std::string Why() override { return screen.why; }
    POINT Pointer() override { return screen.pointer; }
    bool MovePointer(int x, int y) override
    {
        // The position changes at once, while the MouseMove event waits for EventDone.
        screen.pointer = POINT{x, y};
        movePending = true;
        return true;
    }
    std::vector<Rect> Monitors() override
    {
        if (screen.monitors.empty())
            return ScreenSource::Monitors();
        std::vector<Rect> rects;
        for (const ScriptedScreen::Monitor& m : screen.monitors)
            rects.push_back(Rect{m.x, m.y, m.width, m.height});
        return rects;
    }
};

// The form is left out because HitTest falls back to it when no control is hit.
bool TakesPointer(const Control& c)
{
    return c.kind != Kind::Line && c.kind != Kind::Shape && c.kind != Kind::Timer && c.kind != Kind::Form;
}

bool Shown(const Control& c)
{
    for (const Control* p = &c; p; p = p->Container)
        if (p->Visible == False)
            return false;
    return true;
}

// The pointer position in the control's own scale.
void Local(Form& form, Control& c, float& x, float& y)
{
    // The result is in twips except in a picture box whose ScaleMode is pixels. Under capture the
    // pointer may be outside the control, which gives values below zero or past its size.
    const POINT o = ScreenOrigin(form, c);
    const float dx = static_cast<float>(screen.pointer.x - o.x), dy = static_cast<float>(screen.pointer.y - o.y);
    const bool pixels = c.kind == Kind::PictureBox && static_cast<PictureBox&>(c).ScaleMode == vbPixels;
    x = pixels ? dx : dx * TwipsPerPixel;
    y = pixels ? dy : dy * TwipsPerPixel;
}

// The right and bottom edges are outside: a control at 10 with width 5 takes 10 to 14.
bool Inside(Form& form, const Control& c, int x, int y)
{
    const POINT o = ScreenOrigin(form, c);
    return x >= o.x && y >= o.y && x < o.x + c.PixelWidth() && y < o.y + c.PixelHeight();
}
} // namespace

void ScriptedScreen::Fill(COLORREF colour) { pixels.assign(static_cast<std::size_t>(width) * height, colour); }
// Pixels are stored row by row, so on a screen 1024 wide the point 3, 2 is entry 2 * 1024 + 3 =
// 2051. The point must lie on the screen; FillRect clips before it calls this.
void ScriptedScreen::Set(int x, int y, COLORREF colour) { pixels[static_cast<std::size_t>(y) * width + x] = colour; }
void ScriptedScreen::FillRect(int x, int y, int w, int h, COLORREF colour)
{
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            if (col >= 0 && row >= 0 && col < width && row < height)
                Set(col, row, colour);
}
COLORREF ScriptedScreen::At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

ScriptedScreen& Screen() { return screen; }
ClipboardRecord& Clipboard() { return clipboard; }
Outcome& Result() { return outcome; }

void Reset(int width, int height)
{
    screen = ScriptedScreen{};
    screen.width = width;
    screen.height = height;
    // Needs width and height set first, as Fill sizes the pixel buffer from them.
    screen.Fill(0);
    clipboard = ClipboardRecord{};
    outcome = Outcome{};
    captured = nullptr;
    held = 0;
    started = nullptr;
    caret = nullptr;
    keyboardTaken = false;
    movePending = false;
    menu.reset();
    saveDialog.reset();
    duringMessage = nullptr;
    ResetShortcuts();
    backend::SetWindowScale(1);
    testing::ResetDispatch();
    testing::ResetReadFailures();
}

POINT ScreenOrigin(const Form& form, const Control& control)
{
    POINT p{Px(form.Left), Px(form.Top)};
    // The form's own position is already in p, so the walk over containers is for controls alone.
    if (&control == &form)
        return p;
    for (const Control* c = &control; c; c = c->Container) {
        p.x += c->PixelLeft();
        p.y += c->PixelTop();
    }
    return p;
}

POINT Centre(const Form& form, const Control& control)
{
    const POINT o = ScreenOrigin(form, control);
    return POINT{o.x + control.PixelWidth() / 2, o.y + control.PixelHeight() / 2};
}

Control* HitTest(Form& form, int x, int y)
{
    if (!Inside(form, form, x, y) || form.Visible == False)
        return nullptr;
    const auto& controls = form.Controls();
    // Backwards, so that the control added last, which lies on top, is found first.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        Control& c = **it;
        if (!TakesPointer(c) || !Shown(c) || !Inside(form, c, x, y))
            continue;
        // A child that sticks out of its direct container cannot be hit on the part outside.
        if (c.Container && !Inside(form, *c.Container, x, y))
            continue;
        return &c;
    }
    return &form;
}

void Start(Form& form)
{
    started = &form;
    // Probed before Load runs, so the program's first handler can already ask whether the screen
    // is readable.
    gdi::ProbeScreen();
    Dispatch(form.Load);
    // Load may end the program, and then the window is neither shown nor activated.
    if (!Ending()) {
        form.Visible = True;
        Dispatch(form.Activate);
    }
}

void MoveTo(Form& form, int x, int y)
{
    // The pointer moves even when nothing there listens, as Press and Release go by this position.
    screen.pointer = POINT{x, y};
    Control* target = captured ? captured : HitTest(form, x, y);
    if (!target || !target->MouseMove)
        return;
    float lx, ly;
    Local(form, *target, lx, ly);
    Dispatch([&] { target->MouseMove(held, 0, lx, ly); });
}

void Press(Form& form, std::int16_t button)
{
    Control* target = captured ? captured : HitTest(form, screen.pointer.x, screen.pointer.y);
    if (!target)
        return;
    // Captured before the MouseDown check, so a control that has only a Click still gets it from
    // Release.
    captured = target;
    held = static_cast<std::int16_t>(held | button);
    // Other kinds of control leave the caret where it is.
    if (target->kind == Kind::TextBox)
        caret = target;
    else if (target->kind == Kind::PictureBox)
        caret = nullptr;
    if (!target->MouseDown)
        return;
    float lx, ly;
    Local(form, *target, lx, ly);
    Dispatch([&] { target->MouseDown(button, 0, lx, ly); });
}

void Release(Form& form, std::int16_t button)
{
    Control* target = captured;
    if (!target)
        return;
    // With 1 and 2 held, releasing 1 turns 3 into 2 and the capture stays; only the last button up
    // ends it. The target was saved above because its handlers run after that. The click test
    // comes after MouseUp, so a handler that hides or moves the control away from the pointer
    // prevents the click.
    held = static_cast<std::int16_t>(held & ~button);
    if (held == 0)
        captured = nullptr;
    float lx, ly;
    Local(form, *target, lx, ly);
    if (target->MouseUp)
        Dispatch([&] { target->MouseUp(button, 0, lx, ly); });
    // Only the primary button clicks, as on the desktops.
    if (button == 1 && held == 0 && target->Click && HitTest(form, screen.pointer.x, screen.pointer.y) == target)
        Dispatch(target->Click);
}

void Click(Form& form, Control& control)
{
    // Goes through the real pointer path, so a control lying over this one at its centre gets the
    // click instead.
    const POINT c = Centre(form, control);
    MoveTo(form, c.x, c.y);
    Press(form);
    Release(form);
}

void KeyDown(Form& form, std::int16_t keyCode, std::int16_t shift)
{
    if (form.Visible == False)
        return;
    Control* target = caret && !keyboardTaken ? caret : &form;
    if (target->KeyDown)
        Dispatch([&] { target->KeyDown(keyCode, shift); });
}

void KeyDown(Form& form, Control& focused, std::int16_t keyCode, std::int16_t shift)
{
    if (form.Visible == False)
        return;
    // The other overload picks between caret and form, so a key for the form itself can still
    // reach the text field with the caret.
    if (keyboardTaken || &focused == &form) {
        KeyDown(form, keyCode, shift);
    } else if (focused.KeyDown) {
        // Shift does not stop the press, but with Ctrl or Alt held the key goes on to the form.
        Dispatch([&] { focused.KeyDown(keyCode, shift); });
    } else if (focused.Click && (keyCode == vbKeySpace || keyCode == vbKeyReturn) &&
               (shift & (vbCtrlMask | vbAltMask)) == 0) {
        Dispatch(focused.Click);
    } else if (form.KeyDown) {
        Dispatch([&] { form.KeyDown(keyCode, shift); });
    }
}

bool KeyboardTaken() { return keyboardTaken; }
Control* Caret() { return caret; }

// No time is simulated: each call that returns true is one tick, whatever the interval.
bool Tick(Timer& timer)
{
    if (timer.Enabled == False || timer.Interval <= 0 || Ending())
        return false;
    Dispatch(timer.Tick);
    return true;
}

const PoppedMenu* Menu() { return menu ? &*menu : nullptr; }

// Goes down one level for each caption and takes the first match there. The pointer leads into the
// open menu, so it is valid only until that menu closes.
const MenuItem* FindMenuItem(const std::vector<std::string>& path)
{
    if (!menu || path.empty())
        return nullptr;
    const std::vector<MenuItem>* items = &menu->items;
    const MenuItem* found = nullptr;
    for (const std::string& caption : path) {
        if (!items)
            return nullptr;
        found = nullptr;
        for (const MenuItem& item : *items)
            if (!item.Separator && MenuText(item.Caption) == caption) {
                found = &item;
                break;
            }
        if (!found)
            return nullptr;
        // An item without a submenu leaves null here, so a path that goes on past it finds
        // nothing.
        items = found->Items.empty() ? nullptr : &found->Items;
    }
    return found;
}

bool ChooseMenuItem(const std::vector<std::string>& path)
{
    const MenuItem* item = FindMenuItem(path);
    if (!item || !item->Items.empty())
        return false;
    // A disabled item cannot be chosen, nor anything in a disabled submenu, which does not open.
    for (std::size_t depth = 1; depth <= path.size(); ++depth)
        if (FindMenuItem(std::vector<std::string>(path.begin(), path.begin() + depth))->Enabled == False)
            return false;
    // Copied first, because the item lives in the menu that the next line destroys. The menu
    // closes before the click runs so that the handler can open another, which PopupMenu would
    // ignore while this one was open.
    const std::function<void()> click = item->Click;
    menu.reset();
    Dispatch(click);
    return true;
}

void DismissMenu() { menu.reset(); }

const SaveRequest* SaveDialog() { return saveDialog ? &*saveDialog : nullptr; }

void AnswerSaveDialog(const std::string& path, int type)
{
    if (!saveDialog)
        return;
    // The same order as for a menu choice: copy, close, then run, so the callback may ask for
    // another file.
    const SaveChosen chosen = saveDialog->chosen;
    saveDialog.reset();
    Dispatch([&] { chosen(path, type); });
}

void DismissSaveDialog() { saveDialog.reset(); }

void RequestClose(Form& form, std::int16_t mode) { backend::Quit(EndSession(form, mode)); }

void WhileNextMessageShows(std::function<void()> events) { duringMessage = std::move(events); }

} // namespace toolkit::headless

namespace toolkit {
ScreenAlteration AlterationAt(int, int) { return headless::screen.alteration; }

void AskSaveFile(Form&, const std::string& title, const std::vector<FileType>& types, const std::string& suggestedName,
                 SaveChosen chosen)
{
    // A request made while a dialog is open, or one without file types, is dropped and its
    // callback never runs.
    if (headless::saveDialog || types.empty())
        return;
    headless::saveDialog = headless::SaveRequest{title, types, suggestedName, std::move(chosen)};
}
} // namespace toolkit

namespace toolkit::backend {

ScreenSource& Screen()
{
    static headless::Source source;
    return source;
}

void ClipboardClear()
{
    ++headless::clipboard.clears;
    headless::clipboard.text.clear();
    // An empty clipboard differs from one holding an empty text: ClipboardSetText with "" leaves
    // hasText true.
    headless::clipboard.hasText = false;
}

void ClipboardSetText(const std::string& text)
{
    ++headless::clipboard.sets;
    headless::clipboard.text = text;
    headless::clipboard.hasText = true;
}

// Only records the end, as Quit does; control returns to the caller. Quit leaves the error alone,
// so an error set here outlasts a later Quit.
void Fatal(const RaisedError& error)
{
    headless::outcome.ended = true;
    headless::outcome.status = 1;
    headless::outcome.error = error;
}

void Quit(int status)
{
    headless::outcome.ended = true;
    headless::outcome.status = status;
}

void RaiseTopMost(Form&, bool) { ++headless::outcome.raises; }

void PopupMenu(Form&, std::shared_ptr<const std::vector<MenuItem>> items, std::optional<POINT> at)
{
    // The items are copied, so the open menu does not depend on the program's list. A menu already
    // open stays and the new one is ignored.
    if (!headless::menu)
        headless::menu = headless::PoppedMenu{*items, at};
}

void EventDone()
{
    // A move the program asked for comes in as the next event, as the system's would.
    if (headless::movePending && headless::started) {
        // Cleared before the move is delivered: MoveTo dispatches an event of its own, and with
        // the flag still set the end of that event could deliver the same move again.
        headless::movePending = false;
        headless::MoveTo(*headless::started, headless::screen.pointer.x, headless::screen.pointer.y);
    }
}

void TakeKeyboard(Form&, bool take) { headless::keyboardTaken = take; }

bool Launch(const std::vector<std::string>& arguments)
{
    // A launch that fails is not recorded.
    if (headless::outcome.launchFails)
        return false;
    headless::outcome.launches.push_back(arguments);
    return true;
}

void Message(const std::string& text)
{
    // Recorded before the nested events run, so they already find this text in the list. The
    // exchange below empties duringMessage first, so a second message box shown by those events
    // does not run them again.
    headless::outcome.messages.push_back(text);
    // The box's loop: what the test delivers meanwhile arrives as events nested in the caller's.
    if (std::function<void()> events = std::exchange(headless::duringMessage, nullptr))
        events();
}

void LeaveNestedLoop() { ++headless::outcome.messagesLeft; }

} // namespace toolkit::backend
