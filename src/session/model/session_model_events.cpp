/// What each of the backend's events does to the model.

#include "session/model/session_model.h"

namespace zv {

namespace Event = SessionEvents;

struct SessionModel::EventHandler {
    SessionModel& model;

    void operator()(const Event::Param& event) const { model.applyParam(event); }
    void operator()(const Event::Notes& event) const { model.applyNotes(event.notebook); }
    void operator()(const Event::NoteRefused&) const { model.showNoteFullNotice(); }

    // Plain reports.

    void operator()(const Event::Me& event) const { model.myName = event.name; }
    void operator()(const Event::TakesToday& event) const { model.takesToday = event.count; }
    void operator()(const Event::Troubles& event) const { model.troubles = event.troubles; }
    void operator()(const Event::Format& event) const { model.format = event.format; }
    void operator()(const Event::CardRate& event) const { model.cardRate = event.rate; }
    void operator()(const Event::Storage& event) const { model.storage = event.storage; }
    void operator()(const Event::NoRoomToRecord& event) const { model.roomNeededGB = event.neededGB; }
    void operator()(const Event::AudioStopped& event) const { model.audioStopped = event.stopped; }
    void operator()(const Event::WifiStall& event) const { model.wifiStall = event.stalled; }
    void operator()(const Event::NetServices& event) const { model.netServicesOn = event.on; }
    void operator()(const Event::EngineRtt& event) const { model.linkFeed.edit().engine(event.milliseconds); }
    void operator()(const Event::PeerLoss& event) const { model.linkFeed.edit().peerLossPct = event.percent; }
    void operator()(const Event::Talk& event) const {
        model.talk = event.status;
        // A studio that refuses the link has ended the session: nobody is recording this performer any more.
        if (model.linkRefused()) endAnyRecording();
    }
    void operator()(const Event::RemoteVideo& event) const { model.remoteVideo = event.state; }
    void operator()(const Event::RemoteShare& event) const { model.remoteShare = event.share; }
    void operator()(const Event::Camera& event) const { model.cameraOn = event.on; }

    void operator()(const Event::VideoAspect& event) const {
        model.remoteAspect = event.remote;
        model.myAspect = event.mine;
    }

    // The producer.

    void operator()(const Event::Session& event) const {
        model.coreName_ = event.producerName;
        updateProducerName();
    }

    void operator()(const Event::TalkName& event) const {
        model.talkName_ = event.name;
        updateProducerName();
    }

    void operator()(const Event::TalkPeer& event) const {
        model.talkPresent = event.present;
        if (event.present) {
            model.producerGone = false;
            model.producerQuit = false;
            model.producerWasHere = true;
            model.talkWasPresent_ = true;
        } else if (!model.producerPresent()) {
            endProducerTalk();
        }
    }

    void operator()(const Event::ProducerJoined&) const {
        model.producerPresent = true;
        model.dawLinkCheck();
        model.producerGone = false;
        model.producerQuit = false;
        if (model.linked()) model.producerWasHere = true;
        // The session starts afresh, and the engine forgets that a take records: the producer says so again while
        // one does. A take that stopped while the performer was away, whose stop never came, ends unless it does.
        if (const std::optional<std::int64_t> take = model.recordingTake()) {
            model.takeAtWelcome_ = take;
            model.welcomeTakeTask_ = model.wakeAfter(welcomeTakeSeconds, &SessionModel::forgetUnannouncedTake);
        }
    }

    void operator()(const Event::ProducerLeft&) const {
        model.producerPresent = false;
        model.dawLinkCheck();
        model.producerGone = true;
        endProducerTalk();
        // The engine forgets a take at a BYE; a producer who has left records nothing of this performer.
        endAnyRecording();
    }

    void operator()(const Event::ProducerQuit&) const {
        model.producerQuit = true;
        model.bothSeen_ = false;
    }

    void operator()(const Event::ProducerTalking& event) const {
        model.producerTalking = event.talking;
        if (event.talking) {
            model.talkDotTask_.cancel();
            model.talkOffAt_.reset();
            model.producerTalkDot = true;
        } else if (model.producerTalkDot() && !model.talkOffAt_) {
            model.talkOffAt_ = now();
            model.scheduleTalkDotExpiry();
        }
    }

    void operator()(const Event::Lyrics& event) const {
        const bool changed = model.lyrics.set(event.lyrics);
        if (changed && event.lyrics && model.lyricsHidden()) model.lyricsBadge = true;
    }

    // The link.

    void operator()(const Event::Linked& event) const {
        if (!model.linked.set(event.up)) return;
        model.dawLinkCheck();
        if (event.up) {
            linkCameUp();
        } else {
            linkWentDown();
        }
    }

    void operator()(const Event::Link& event) const {
        model.link = event.quality;
        // The engine goes on reporting a link that is down as weak; only a link that is up has a weak spell.
        if (event.quality == LinkQuality::good || !model.linked()) {
            endWeakSpell();
        } else if (!model.weakSince()) {
            model.weakSince = now();
            model.scheduleWeakTick();
        }
    }

    void operator()(const Event::PeerGrade& event) const {
        model.verdict_.peerSaid(event.grade, now());
        model.gradeTick();
    }

    void operator()(const Event::Seal& event) const {
        if (event.state.kind == SealState::Kind::mismatch) model.keyMismatch = true;
        const bool secured = event.state.kind == SealState::Kind::secured && !model.keyMismatch();
        model.sealed = secured;
        model.verifyCode = secured ? std::optional(event.state.code) : std::nullopt;
    }

    // Takes.

    void operator()(const Event::RecordingStarted& event) const {
        model.takeAtWelcome_.reset();
        model.welcomeTakeTask_.cancel();
        model.recordingTake = event.take;
        model.savedTake = std::nullopt;
        model.savedAt = std::nullopt;
    }

    void operator()(const Event::RecordingStopped& event) const { endRecording(event.take); }

    void operator()(const Event::TakeSaved& event) const {
        model.takesToday = event.takesToday;
        endRecording(event.take);
        if (model.isRecording()) return;
        model.savedTake = event.take;
        model.savedAt = now();
        model.scheduleBannerExpiry();
    }

    void operator()(const Event::TakeFill& event) const {
        if (event.state == TakeFillState::wait) {
            model.uploading.edit()[event.take] = event.percent.value_or(0);
            return;
        }
        model.uploading.edit().erase(event.take);
        if (event.state == TakeFillState::voided) endRecording(event.take);
    }

private:
    [[nodiscard]] double now() const { return model.clock_.now(); }

    void updateProducerName() const {
        model.producerName = model.talkName_.isEmpty() ? model.coreName_ : model.talkName_;
    }

    void endProducerTalk() const {
        model.producerTalking = false;
        model.dropTalkDot();
    }

    void endRecording(std::int64_t take) const {
        if (model.recordingTake() == take) model.recordingTake = std::nullopt;
    }

    void endAnyRecording() const {
        model.takeAtWelcome_.reset();
        model.welcomeTakeTask_.cancel();
        model.recordingTake = std::nullopt;
    }

    void linkCameUp() const {
        if (model.producerPresent()) model.producerWasHere = true;
        if (!std::exchange(model.userDefaultsApplied_, true)) model.presets().applyUserDefaults();
        model.unlinkedSince = std::nullopt;
        model.connectingOverdue = false;
        model.connectTask_.cancel();
    }

    void endWeakSpell() const {
        model.weakSince = std::nullopt;
        model.weakShown = false;
        model.weakTask_.cancel();
    }

    void linkWentDown() const {
        model.linkFeed.edit().sessionEnded();
        // A weak spell ends with its link: shown on, it would tell a link that is gone by its last grade.
        endWeakSpell();
        model.unlinkedSince = now();
        model.scheduleConnectingTick();
        if (model.linkRefused()) endAnyRecording();
    }
};

void SessionModel::apply(const SessionEvent& event) {
    // A backend may report from inside an observer's call, which must not come to depend on all that is read here.
    untracked([&] {
        std::visit(EventHandler{*this}, event);
        finishEvent();
    });
}

void SessionModel::finishEvent() {
    if (talkUp() && linked() && producerPresent() && !producerQuit()) bothSeen_ = true;
    reportNoteScreen();
    sessionTick();
    serverTick();
    journalNetHint();
    dropTick();
}

} // namespace zv
