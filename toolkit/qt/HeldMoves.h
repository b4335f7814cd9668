// The window's moves while a pointer button is held: a pick moves it on every pointer move, and so
// does a drag by its background. Qt answers each move's ConfigureNotify by asking the server again
// where the window is and recomputing its frame, four round trips a move. Held moves go to the server
// at once on Qt's own connection, and Qt does not hear of them: for the length of the gesture Qt's
// connection stops asking for the window's structure events, so the server sends none, and Qt's idea
// of the window's place is put right once, when the last button comes up. The moves sent are also
// remembered and their notices kept from Qt, in case the events could not be muted.
#pragma once

#include <QPoint>

#include <cstdint>
#include <deque>

class QWindow;

namespace toolkit::qt {

class HeldMoves {
public:
    // A press on one of the program's widgets, and a release; last: no button is held any more.
    static void Press();
    static void Release(bool last);
    static bool Held();

    // Moves the window on the server, Qt none the wiser; the request leaves with Qt's connection's next
    // flush.
    void Move(QWindow& window, QPoint place);
    // Whether this native event is the notification of one of those moves, for Qt not to see.
    bool Swallow(const void* xcbEvent, std::uint32_t window);
    // Whether Qt has yet to learn where the held moves left the window.
    bool Unsettled() const { return unsettled_; }
    // After the release: the window goes to place, and Qt and the server agree on where it is.
    void Settle(QWindow& window, QPoint place);

private:
    void Configure(QWindow& window, QPoint place, bool keepFromQt);
    static void TellQt(QWindow& window, QPoint place);
    // Qt's structure events for the window off (during the gesture) or back on.
    void Listen(QWindow& window, bool structure);
    struct Sent {
        std::uint16_t sequence;
        QPoint place;
    };
    std::deque<Sent> sent_; // awaiting their ConfigureNotify
    QPoint last_;           // where the server was last told to put the window
    bool unsettled_ = false;
    std::uint32_t qtEventMask_ = 0; // what Qt's connection asks of the window, read at a gesture's start
    bool muted_ = false;            // Qt's structure events are off
};

} // namespace toolkit::qt
