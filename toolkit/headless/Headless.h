// The test backend: a scripted screen and pointer, a recorded clipboard, events driven by the test.
#pragma once

#include "toolkit/Files.h"
#include "toolkit/ScreenColours.h"

#include "toolkit/Controls.h"
#include "toolkit/Error.h"
#include "toolkit/Menu.h"

#include <functional>
#include <optional>
#include <string>
#include <set>
#include <vector>

namespace toolkit::headless {

struct ScriptedScreen {
    int width = 1024;
    int height = 768;
    std::vector<COLORREF> pixels;
    POINT pointer{0, 0};
    long reads = 0; // calls into the screen, however large
    struct Monitor {
        int x, y, width, height;
    };
    std::vector<Monitor> monitors; // the primary first; none: one monitor, the whole screen
    // While set, every read fails, as a screen that refuses to be read does, for this reason.
    bool unreadable = false;
    ScreenAlteration alteration; // what the system says it does to the colours, wherever the point
    std::string why = "the scripted screen refuses";

    void Fill(COLORREF colour);
    void Set(int x, int y, COLORREF colour);
    void FillRect(int x, int y, int w, int h, COLORREF colour);
    COLORREF At(int x, int y) const;
};

struct ClipboardRecord {
    std::string text;
    bool hasText = false;
    int clears = 0;
    int sets = 0;
};

struct Outcome {
    bool ended = false;
    int status = 0;
    std::optional<RaisedError> error;
    int raises = 0; // stay-on-top requests
    std::vector<std::vector<std::string>> launches;
    std::vector<std::string> messages;
    int messagesLeft = 0;     // message boxes whose loop the toolkit left, an end being asked for inside
    bool launchFails = false; // as when no opener is installed
};

ScriptedScreen& Screen();
ClipboardRecord& Clipboard();
Outcome& Result();
// A fresh screen (all black, 1024 x 768), clipboard and outcome.
void Reset(int width = 1024, int height = 768);

// Creates the window's life as a real run would: Load, shown, activated.
void Start(Form& form);
// Moves the pointer to a screen point; a pressed control receives the move wherever it is. A move
// the program asks for (SetCursorPos) arrives the same way, once the event that asked is done.
void MoveTo(Form& form, int x, int y);
// Presses at the pointer: whatever lies on top there takes the press and captures the pointer.
void Press(Form& form, std::int16_t button = 1);
// Releases; a release of the primary button over the pressed control also clicks it.
void Release(Form& form, std::int16_t button = 1);
// The pointer to the middle of the control, then press and release.
void Click(Form& form, Control& control);
// A key pressed while the window has the focus: it goes to the text field that holds the caret (a
// press on a field gives it the caret, a press on a picture box takes it away), else to the window,
// and to the window whatever holds the caret while the window has taken the keyboard.
void KeyDown(Form& form, std::int16_t keyCode, std::int16_t shift = 0);
// A key pressed while a control has the focus (Tab took it there): its own KeyDown hears it, else
// Space and Enter press it as a button, else it goes on to the window; a taken keyboard is the
// window's whatever has the focus.
void KeyDown(Form& form, Control& focused, std::int16_t keyCode, std::int16_t shift = 0);
bool KeyboardTaken();
Control* Caret();
// One timer event, if the timer is running.
bool Tick(Timer& timer);
// A close request (window manager, logout, signal): the unload path, then the end.
void RequestClose(Form& form, std::int16_t mode = vbFormControlMenu);
// What the test delivers (clicks, ticks, a close request) while the next message box shows: events
// nested in the call that showed it, as a real box's loop delivers them.
void WhileNextMessageShows(std::function<void()> events);

// The menu the program popped up and nobody has answered yet; nullptr when none is open.
struct PoppedMenu {
    std::vector<MenuItem> items;
    std::optional<POINT> at; // in the window's client pixels; none: at the pointer
};
const PoppedMenu* Menu();
// The item at the end of a path of captions as the user reads them (MenuText), in the open menu.
const MenuItem* FindMenuItem(const std::vector<std::string>& path);
// Chooses that item: the menu closes and the item's Click runs as an event of its own. False, with the
// menu left open, when there is no such item, it or a submenu on the way is disabled, or it opens a
// submenu.
bool ChooseMenuItem(const std::vector<std::string>& path);
// Closes the menu without a choice (Escape, a click elsewhere).
void DismissMenu();

// The save dialog the program opened and nobody has answered yet; nullptr when none is open.
struct SaveRequest {
    std::string title;
    std::vector<FileType> types;
    std::string suggestedName;
    SaveChosen chosen;
};
const SaveRequest* SaveDialog();
// Answers it as the user would: the dialog closes and the choice runs as an event of its own.
void AnswerSaveDialog(const std::string& path, int type);
// Closes it without a choice.
void DismissSaveDialog();

// The shortcut of the whole desktop the window holds (empty: none), those another program holds, and a
// press of the held one, which runs as an event of its own; false when none is held.
const std::string& HeldShortcut();
std::set<std::string>& ShortcutsHeldElsewhere();
bool PressShortcut();
// The one-shot pick the program started and nobody has answered yet; answered with the point the user
// takes (its colour the scripted screen's) or with nothing (cancelled), as an event of its own.
bool PickAnywhereOpen();
void AnswerPickAnywhere(std::optional<POINT> point);
void ResetShortcuts();

// The screen point of a control's top-left pixel, and of its middle.
POINT ScreenOrigin(const Form& form, const Control& control);
POINT Centre(const Form& form, const Control& control);
// What lies on top at a screen point (the form itself for its background, nullptr off the window).
Control* HitTest(Form& form, int x, int y);

} // namespace toolkit::headless
