/// The model's beginning and end.

#include "session/model/session_model.h"

#include "base/notes/note_preferences.h"

namespace zv {
namespace {

bool storedFlag(const UserDefaults* prefs, const char* key, bool byDefault) {
    return prefs ? prefs->boolean(key).value_or(byDefault) : byDefault;
}

SessionModel::Params initialParams(const std::vector<ParamSpec>& table) {
    SessionModel::Params params;
    for (const ParamSpec& spec : table) params.insert_or_assign(spec.key, ParamEntry{spec.initial});
    return params;
}

} // namespace

std::shared_ptr<SessionModel> SessionModel::make(std::shared_ptr<SessionBackend> backend, std::vector<ParamSpec> table,
                                                 Clock& clock, UserDefaults* prefs) {
    const std::shared_ptr<SessionModel> model(new SessionModel(std::move(backend), std::move(table), clock, prefs));
    model->join();
    return model;
}

SessionModel::SessionModel(std::shared_ptr<SessionBackend> backend, std::vector<ParamSpec> table, Clock& clock,
                           UserDefaults* prefs)
    : backend_(std::move(backend)),
      table_(std::move(table)),
      clock_(clock),
      prefs_(prefs),
      params(initialParams(table_)),
      showNumbers(storedFlag(prefs, showNumbersKey, true), FollowUp::always,
                  [this] {
                      if (prefs_) prefs_->set(showNumbersKey, showNumbers());
                      reportProfileChange();
                  }),
      quickHelp(storedFlag(prefs, quickHelpKey, false), FollowUp::always,
                [this] {
                    if (prefs_) prefs_->set(quickHelpKey, quickHelp());
                }),
      noteMarker(NoteMarkerPreference::load(prefs, ZVNoteMarker::gold), FollowUp::always,
                 [this] { NoteMarkerPreference::save(noteMarker(), prefs_); }),
      noteZoom(ZVNoteZoom::load(prefs), FollowUp::always, [this] { ZVNoteZoom::save(noteZoom(), prefs_); }),
      noteImages_(std::make_shared<ZVNoteImages>(ZVNoteImages::Role::artist, ZVNoteImages::artistDir())),
      noteImageLink_(noteImages_, dynamic_cast<ZVBlobLineChannel*>(backend_.get())) {
    noteImageLink_.onDawLine = [this](const QString& line) { receiveDaw(line); };
}

void SessionModel::join() {
    backend_->attach([weak = weak_from_this()](const SessionEvent& event) {
        if (const auto model = weak.lock()) model->apply(event);
    });
    backend_->send(PerformerCommands::Join{});
    if (!linked()) scheduleConnectingTick();
    startNoteImageLoop();
}

void SessionModel::leave() {
    if (hasLeft()) return;
    const auto self = shared_from_this(); // the backend's owner may drop the model when it hears of this
    talkEnded();
    backend_->send(PerformerCommands::Leave{});
    hasLeft = true;
    // Only now: an event that the backend reports while it leaves would begin the guard's session again.
    awdl()->setSession(false);
    serverTick();
    dropTick();
    noteImageLoop_.cancel();
    noteImageLink_.endSession();
    dawTransport = std::nullopt;
    dawProject = std::nullopt;
    dawIO = std::nullopt;
    sessionTask_.cancel();
}

void SessionModel::endByRoom() {
    if (hasLeft()) return;
    endedByRoom = true;
    leave();
}

void SessionModel::reportProfileChange() const {
    if (onProfileChange) onProfileChange();
}

} // namespace zv
