// The pointer of a held pick. Every pointer event Qt takes from the server crosses its event thread:
// that thread wakes, queues the event and wakes the GUI thread, which queues it again before a widget
// sees it, a third of a move's cost here. While the primary button is held after a real press on a
// control that follows the pointer, the screen connection holds the pointer instead, and its motion
// is read on the GUI thread straight from that connection, the last of a burst only. The buttons'
// events go on to Qt as the server would have sent them, so the release, and what Qt knows of the
// buttons, take Qt's usual path.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>

class QWindow;

namespace toolkit::qt {

class HeldPointer {
public:
    struct Motion {
        QPoint window;       // in the window's pixels
        QPoint root;         // on the screen
        std::uint16_t state; // the server's button and modifier mask
    };
    using Moved = std::function<void(const Motion&)>;

    // After a press of the primary button in window, its handler done: its motion goes to moved until
    // the button comes up. False when Qt keeps the pointer (no X, the button is not really down,
    // another client holds the pointer). pressedAt is the press's place on the screen, time its
    // server time.
    static bool Take(QWindow& window, const void* owner, QPoint pressedAt, std::uint32_t time, Moved moved);
    // The pointer back to the server; Qt saw the release itself, or the owner goes away.
    static void Drop(const void* owner);
    static bool TakenBy(const void* owner);
};

} // namespace toolkit::qt
