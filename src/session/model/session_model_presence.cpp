/// Where in the notebook each side is: the tab on screen, the caret, and whether they are typing.

#include "base/notes/note_ops.h"
#include "session/model/session_model.h"

#include <algorithm>

namespace zv {

void SessionModel::sendPresence(bool typing) {
    if (!selectedNote()) return;
    const auto send = [this, tab = noteSelected(), typing] {
        if (noteSelected() != tab) return;
        notePresenceAt_ = clock_.now();
        const NoteRange selection = noteSelection(tab);
        sendNoteOps(tab, {ZVNoteOps::presence(selection.upper, selection.lower, typing, false)});
    };

    notePresencePending_.cancel();
    const double delay = notePresenceAt_ ? presenceGap - (clock_.now() - *notePresenceAt_) : 0;
    if (delay > 0) {
        notePresencePending_ = clock_.after(std::min(delay, presenceGap), send);
    } else {
        send();
    }
}

void SessionModel::sendLeave(NoteTabID tab) {
    if (tab == 0 || !notebook->tab(tab)) return;
    notePresencePending_.cancel();
    sendNoteOps(tab, {ZVNoteOps::presence(0, 0, false, true)});
}

void SessionModel::reportNoteScreen() {
    const bool onScreen = (textOpen() || notepadDetached()) && !notebook->tabs.empty();
    const NoteTabID shown = onScreen ? noteSelected() : 0;
    if (shown == noteScreenSent_) return;
    sendLeave(std::exchange(noteScreenSent_, shown));
    // The backend may answer that packet with a notebook at once, and so cause a newer report.
    if (shown == noteScreenSent_) backend_->send(PerformerCommands::NoteScreen{shown});
}

std::optional<ZVNotePeerCaret> SessionModel::notePeerCaret(NoteTabID tab) const {
    const NoteTab* note = notePeerAlive->contains(tab) ? notebook->tab(tab) : nullptr;
    if (!note || !note->format.peer) return std::nullopt;
    const ZVNotePeer& peer = *note->format.peer;
    return ZVNotePeerCaret{peer.caret, noteMarkerOfSite(peer.site), producerName()};
}

void SessionModel::peerSeen(const Notebook& next) {
    for (const NoteTab& tab : next.tabs) {
        if (!tab.format.peer) continue;
        peerCaretSeen(tab.id, *tab.format.peer);
        if (tab.id == noteSelected()) peerTypingSeen(*tab.format.peer);
    }
}

void SessionModel::peerCaretSeen(NoteTabID tab, const ZVNotePeer& peer) {
    if (notePeerSeqs_.contains(tab) && notePeerSeqs_.at(tab) == peer.seq) return;
    notePeerSeqs_[tab] = peer.seq;

    const auto hideCaret = [this, tab] {
        notePeerAlive.edit().erase(tab);
        notePeerExpire_.erase(tab);
    };
    if (peer.left) {
        hideCaret();
    } else {
        notePeerAlive.edit().insert(tab);
        notePeerExpire_[tab] = clock_.after(noteCaretTTL, hideCaret);
    }
}

void SessionModel::peerTypingSeen(const ZVNotePeer& peer) {
    if (std::exchange(notePeerSeq_, peer.seq) == peer.seq) return;
    notePeerTyping = peer.typing;
    notePeerClear_ = peer.typing ? clock_.after(peerTypingSeconds, [this] { notePeerTyping = false; }) : Timer();
}

} // namespace zv
