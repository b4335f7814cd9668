// The peers of a form's controls, made and synced the same way on every backend; a backend says only
// what it makes for each kind of control.
#pragma once

#include "toolkit/Controls.h"

#include <memory>
#include <utility>
#include <vector>

namespace toolkit {

class PeerMaker {
public:
    virtual ~PeerMaker() = default;
    virtual std::unique_ptr<Peer> MakePicture(PictureBox& box) = 0;
    virtual std::unique_ptr<Peer> MakeText(TextBox& box) = 0;
    // Hotspots and labels.
    virtual std::unique_ptr<Peer> MakeLight(Control& control) = 0;
    // Shapes and lines.
    virtual std::unique_ptr<Peer> MakeGraphic(Control& control) = 0;
    virtual std::unique_ptr<Peer> MakeTimer(Timer& timer) = 0;
};

// The window's place and size, as the form says them, reach the window once an event is done: a pick
// move sets Left and then Top, and the window moves once.
class PendingGeometry {
public:
    void Note(unsigned what)
    {
        if (what & ChangeGeometry)
            pending_ = true;
    }
    void Mark() { pending_ = true; }
    bool Pending() const { return pending_; }
    // Whether the window is to be placed now; from here on it is not, until the next change.
    bool Take() { return std::exchange(pending_, false); }

private:
    bool pending_ = false;
};

// Every control's peer in the form's order (a container before what it holds), each synced whole as
// it is made and kept in peers; then the form's own peer is set and synced.
void AttachPeers(Form& form, Peer& formPeer, PeerMaker& maker, std::vector<std::unique_ptr<Peer>>& peers);

} // namespace toolkit
