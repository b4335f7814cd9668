/*
 * Gives each control the peer its kind calls for: the caller's vector owns the peers, the controls
 * get bare pointers, so the vector must outlive their use.
 */
#include "toolkit/core/Attach.h"

namespace toolkit {

void AttachPeers(Form& form, Peer& formPeer, PeerMaker& maker, std::vector<std::unique_ptr<Peer>>& peers)
{
    for (Control* c : form.Controls()) {
        std::unique_ptr<Peer> peer;
        switch (c->kind) {
        case Kind::PictureBox:
            peer = maker.MakePicture(static_cast<PictureBox&>(*c));
            break;
        case Kind::TextBox:
            peer = maker.MakeText(static_cast<TextBox&>(*c));
            break;
        case Kind::Image:
        case Kind::Label:
            peer = maker.MakeLight(*c);
            break;
        case Kind::Shape:
        case Kind::Line:
            peer = maker.MakeGraphic(*c);
            break;
        case Kind::Timer:
            peer = maker.MakeTimer(static_cast<Timer&>(*c));
            break;
        case Kind::Form:
            break;
        }
        // A maker may return null; that control then stays without a peer. SetPeer comes first so
        // that anything Changed sends back through the control finds its peer.
        if (peer) {
            c->SetPeer(peer.get());
            peer->Changed(*c, ~0u);
            peers.push_back(std::move(peer));
        }
    }
    form.SetPeer(&formPeer);
    formPeer.Changed(form, ~0u);
}

} // namespace toolkit
