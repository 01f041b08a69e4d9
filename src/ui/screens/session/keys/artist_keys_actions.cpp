/// What each shortcut that is not held does, by the groups in which the settings list them.

#include "ui/screens/session/keys/artist_keys.h"
#include "ui/screens/session/notepad/notepad_window.h"
#include "ui/screens/session/stage/artist_stage.h"
#include "ui/screens/session/support/model_bindings.h"

namespace zv {
namespace {

using enum ArtistShortcut;

bool runIfSet(Action action) {
    if (action) action();
    return action != nullptr;
}

bool toggleMute(SessionModel& model, const QString& channel) {
    return model.setCueMute(channel, !model.cueMute(channel));
}

bool toggleSolo(SessionModel& model, const QString& channel) {
    return model.setCueSolo(channel, !model.cueSolo(channel));
}

bool usePreset(ZVPresetPad& pad, int slot) {
    if (pad.armed()) {
        pad.save(slot);
    } else {
        pad.load(slot);
    }
    return true;
}

bool toggleBlock(ArtistViewState& view, ZVMixGroup group) {
    view.mixBlock = view.mixBlock() == group ? std::nullopt : std::optional(group);
    return true;
}

bool notesOnScreen(const SessionModel& model) {
    return (model.textOpen() || model.notepadDetached()) && !model.notebook->tabs.empty();
}

} // namespace

bool ArtistKeys::perform(ArtistShortcut action, bool notepadWindow) {
    const auto model = model_.lock();
    if (!model || !view_) return false;
    if (action == ArtistShortcut::pasteInvite) return runIfSet(pasteInvite);
    if (idle() || model->hasLeft()) return false;

    switch (ArtistShortcuts::group(action)) {
    case ArtistShortcuts::Group::talk: return performTalk(action, *model);
    case ArtistShortcuts::Group::mix: return performMix(action, *model);
    case ArtistShortcuts::Group::notepad: return performNotepad(action, *model, notepadWindow);
    case ArtistShortcuts::Group::video: return performVideo(action, *model);
    case ArtistShortcuts::Group::session: return performSession(action, *model);
    }
    return false;
}

L10n ArtistKeys::namedStrings(const SessionModel& model) const {
    return strings_->named(model.producerName());
}

bool ArtistKeys::performTalk(ArtistShortcut action, SessionModel& model) const {
    switch (action) {
    case talkAlways: return model.set(ParamKey::hear, ParamValue::choice(HearMode::always));
    case talkPush: return model.set(ParamKey::hear, ParamValue::choice(HearMode::ptt));
    case click: return toggleMute(model, ParamKey::click);
    default: return false;
    }
}

bool ArtistKeys::performMix(ArtistShortcut action, SessionModel& model) const {
    if (action == myMix) {
        model.soundOpen = !model.soundOpen();
        return true;
    }
    if (!model.soundOpen()) return false;
    switch (action) {
    case preset1: return usePreset(model.presets(), 1);
    case preset2: return usePreset(model.presets(), 2);
    case preset3: return usePreset(model.presets(), 3);
    case savePreset: model.presets().tapSave(); return true;
    case muteMusic: return toggleMute(model, ParamKey::music);
    case muteVoice: return toggleMute(model, ParamKey::voice);
    case muteClick: return toggleMute(model, ParamKey::click);
    case muteTalkback: return toggleMute(model, ParamKey::talk);
    case soloMusic: return toggleSolo(model, ParamKey::music);
    case soloVoice: return toggleSolo(model, ParamKey::voice);
    case soloClick: return toggleSolo(model, ParamKey::click);
    case soloTalkback: return toggleSolo(model, ParamKey::talk);
    case openEQ: return toggleBlock(*view_, ZVMixGroup::eq);
    case openComp: return toggleBlock(*view_, ZVMixGroup::comp);
    case openReverb: return toggleBlock(*view_, ZVMixGroup::reverb);
    case openDelay: return toggleBlock(*view_, ZVMixGroup::delay);
    default: return false;
    }
}

bool ArtistKeys::performNotepad(ArtistShortcut action, SessionModel& model, bool notepadWindow) const {
    const bool detached = model.notepadDetached();
    if ((action == notepad || action == closeTab) && detached && notepadWindow) {
        model.notepadDetached = false;
    } else if (action == notepad && detached) {
        NotepadWindow::shared().show(model, namedStrings(model));
    } else if (action == notepad || (action == closeTab && !detached && model.textOpen())) {
        model.toggleLyrics();
    } else if (action == noteWindow && detached) {
        dockNotepad(model);
    } else if (action == noteWindow && notesOnScreen(model)) {
        detachNotepad(model);
    } else if (action == newTab && notesOnScreen(model) && model.canAddNote()) {
        model.newNote({}, namedStrings(model)(K::nb_new_name));
    } else {
        return notesOnScreen(model) && model.selectedNote() && performOnNote(action, model);
    }
    return true;
}

bool ArtistKeys::performOnNote(ArtistShortcut action, SessionModel& model) const {
    switch (action) {
    case bold: model.toggleNoteBit(ZVNoteBits::bold); break;
    case italic: model.toggleNoteBit(ZVNoteBits::italic); break;
    case highlight: model.markNote(); break;
    case smallerText: model.stepNoteSize(-1); break;
    case largerText: model.stepNoteSize(1); break;
    case exportPDF:
    case exportText: exportNote(model, *model.selectedNote(), action == exportPDF, namedStrings(model)); break;
    default: return false;
    }
    return true;
}

bool ArtistKeys::performVideo(ArtistShortcut action, SessionModel& model) const {
    const std::optional<PerformerVideoViews> views = video();
    if (action == camera && model.cameraAvailable()) {
        model.toggleCamera();
    } else if (action == swapVideos && ArtistStage::swapPossible(model, views, *view_)) {
        model.swapVideo();
    } else if (action == selfView && model.stage() != StageContent::waiting) {
        toggleSelfView(model, *view_);
    } else {
        return action == videoWindow && views && runIfSet(views->detached ? views->reattach : views->detach);
    }
    return true;
}

bool ArtistKeys::performSession(ArtistShortcut action, SessionModel& model) const {
    if (action == leave) {
        model.leave();
        return true;
    }
    const std::optional<InviteOffer> offer = invite();
    return action == switchInvite && offer && offer->canSwitch && runIfSet(offer->onSwitch);
}

} // namespace zv
