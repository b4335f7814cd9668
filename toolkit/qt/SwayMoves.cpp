/*
 * Sends window moves to sway as text commands over a Unix stream socket and paces them by its
 * replies. SwayMove hands each move to a single connection, opened on first use, which stores it
 * in one slot and sends it if no command is awaiting an answer. When a reply arrives, the socket
 * notifier runs Receive, which clears the outstanding mark and sends whatever move is in the slot
 * by then. A failed socket or malformed reply stops all later sending.
 */
#include "toolkit/qt/SwayMoves.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace toolkit::qt {

namespace {

constexpr char Magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t RunCommand = 0;
// A reply longer than this is no answer to a move; the connection is given up.
constexpr std::uint32_t LargestReply = 1u << 16;

class Sway {
public:
    // Kept to the program's end; its notifier goes with the application.
    static Sway* Get()
    {
        // Open runs once, and a null result is kept too, so a failed connection is not tried
        // again. The object is never deleted, which keeps the notifier's captured pointer valid.
        static Sway* sway = Open().release();
        return sway;
    }

    void Move(std::uint32_t window, QPoint place)
    {
        // Overwrites a move still waiting: with one command out, moves to 10, 20 and 30 send only
        // 30 once the reply comes.
        waiting_ = Want{window, place};
        Send();
    }

private:
    struct Want {
        std::uint32_t window;
        QPoint place;
    };

    static std::unique_ptr<Sway> Open()
    {
        const char* path = std::getenv("SWAYSOCK");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        sockaddr_un address{};
        // A path as long as sun_path is refused too, since strcpy below also writes the
        // terminating null.
        if (!path || !*path || !wayland || !*wayland || std::strlen(path) >= sizeof address.sun_path)
            return nullptr;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return nullptr;
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path);
        // A local socket connects at once or not at all.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<Sway>(new Sway(fd));
    }

    explicit Sway(int fd) : fd_(fd), notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance()))
    {
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] { Receive(); });
    }

    void Send()
    {
        if (broken_ || out_ || !waiting_)
            return;
        // By X window: sway's criteria name an X window by its id.
        const std::string command = "[id=" + std::to_string(waiting_->window) + "] move absolute position " +
                                    std::to_string(waiting_->place.x()) + " " + std::to_string(waiting_->place.y());
        std::string message(Magic, sizeof Magic);
        // Length, then type, in the machine's own byte order. Window 5 to (10, 20) gives a 35-byte
        // command, so 49 bytes with the 14 before it.
        const std::uint32_t header[2] = {static_cast<std::uint32_t>(command.size()), RunCommand};
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message += command;
        const ssize_t n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(message.size())) {
            waiting_.reset();
            out_ = true;
        } else if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // A full socket buffer does not come here: the move stays in waiting_ for the next
            // Send.
            Break(); // a message cut short leaves the stream unreadable to sway
        }
    }

    // sway's answers, read and passed over: each ends a command, and the next may go.
    void Receive()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                Break();
                return;
            }
            if (n < 0)
                break;
            in_.append(chunk, static_cast<std::size_t>(n));
        }
        constexpr std::size_t HeaderSize = sizeof Magic + 8;
        while (in_.size() >= HeaderSize) {
            std::uint32_t length = 0;
            std::memcpy(&length, in_.data() + sizeof Magic, 4);
            if (in_.compare(0, sizeof Magic, Magic, sizeof Magic) != 0 || length > LargestReply) {
                Break();
                return;
            }
            // A reply may arrive in pieces: with a length of 20 it needs 34 bytes, and 30 stay in
            // in_ until more come.
            if (in_.size() < HeaderSize + length)
                break;
            in_.erase(0, HeaderSize + length);
            out_ = false;
        }
        Send();
    }

    void Break()
    {
        broken_ = true;
        // A closed socket stays readable, so an enabled notifier would keep firing.
        notifier_->setEnabled(false);
    }

    int fd_;
    QSocketNotifier* notifier_;
    std::optional<Want> waiting_;
    bool out_ = false;
    bool broken_ = false;
    std::string in_;
};

} // namespace

bool SwayPlaces() { return Sway::Get() != nullptr; }

void SwayMove(std::uint32_t window, QPoint place)
{
    if (Sway* sway = Sway::Get())
        sway->Move(window, place);
}

} // namespace toolkit::qt
