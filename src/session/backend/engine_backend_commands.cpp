// From the application to the engine: commands, live settings and readings. The engine refuses a null handle.

#include "session/backend/engine_backend.h"

#include "runtime/overloaded.h"

#include <algorithm>

namespace zv {
namespace {

double limitedGain(double db) {
    constexpr double kLargest = EngineConfig::kLargestGainDB;
    return db > -kLargest ? std::min(db, kLargest) : -kLargest;
}

int write(zv_pc* engine, const std::string& key, const ParamValue& value) {
    if (const auto level = value.asLevel()) return zv_pc_set_level(engine, key, *level);
    if (const auto flag = value.asFlag()) return zv_pc_set_flag(engine, key, *flag);
    if (const auto choice = value.asChoice()) return zv_pc_set_choice(engine, key, choice->toStdString());
    return zv_pc_set_int(engine, key, value.asInteger().value_or(0));
}

std::optional<int> ifKnown(std::uint32_t figure) {
    return figure != 0 ? std::optional(static_cast<int>(figure)) : std::nullopt;
}

} // namespace

void EngineBackend::send(const PerformerCommand& command) {
    namespace Command = PerformerCommands;
    std::visit(Overloaded{
                   [this](const Command::Join&) { start(); },
                   [this](const Command::SetParam& change) { setParam(change.key, change.value); },
                   [this](const Command::Leave&) { stop(true); },
                   [this](const Command::TalkHold& key) { zv_pc_talk_hold(core(), key.held); },
                   [](const Command::Camera&) {},
                   [this](const Command::NoteEdit& edit) { editNoteText(edit.tab, edit.text); },
                   [this](const Command::NoteScreen& screen) { zv_pc_nt_screen(core(), screen.tab); },
                   [this](const Command::NoteOps& edit) {
                       static_cast<void>(editNote(edit.tab, edit.packet));
                       if (engine_ && sink_) report(SessionEvents::Notes{EngineMapping::notebook(core())});
                   },
                   [this](const Command::ClearConfirmed&) { zv_pc_bb_clear(core()); },
               },
               command);
}

// The model hears of the change when the engine's own event comes round.
void EngineBackend::setParam(const QString& key, const ParamValue& value) {
    if (write(core(), key.toStdString(), value) != 0) return;
    if (const auto stored = param(key)) mix_.insert_or_assign(key, MixEntry{*stored, Party::performer});
}

int EngineBackend::editNote(NoteTabID tab, QString text) {
    // For the producer's side a U+0000 would end the text, and delete the rest of the tab.
    return zv_pc_nt_edit(core(), tab, text.remove(QChar::Null).toStdString());
}

void EngineBackend::editNoteText(NoteTabID tab, const QString& text) {
    if (editNote(tab, text) == 0 || !engine_ || !sink_) return;
    // A tab that is still open refused the text for its size alone.
    const auto tabs = zv_pc_nt_tabs(core());
    if (std::ranges::any_of(tabs, [tab](const zv_ntinfo& open) { return open.id == tab; }))
        report(SessionEvents::NoteRefused{tab});
}

bool EngineBackend::sendBlobLine(const QString& line) {
    return engine_ && zv_pc_blob_send(core(), line.toStdString()) == kBlobQueued;
}

void EngineBackend::setTalkGainDB(double db) {
    config_.talkGainDB = limitedGain(db);
    zv_pc_set_talk_gain_db(core(), config_.talkGainDB);
}

void EngineBackend::setInGainDB(double db) {
    config_.inGainDB = limitedGain(db);
    zv_pc_set_in_gain_db(core(), config_.inGainDB);
}

void EngineBackend::setInMonitor(bool on) {
    config_.inMonitorOff = !on;
    zv_pc_set_in_monitor(core(), on);
}

void EngineBackend::setBlackBoxLimit(BlackBoxLimit limit) {
    config_.bbLimitGB = gb(limit);
    zv_pc_set_bb_limit(core(), config_.bbLimitGB);
}

void EngineBackend::setRecordingFolders(std::optional<QString> pick, QStringList previous) {
    config_.bbPickDir = std::move(pick);
    config_.bbPrevDirs = std::move(previous);
    // An engine that a full disk kept from starting tries the new folder at once; a running one keeps its folder.
    if (roomNeededGB()) start();
}

std::optional<ParamValue> EngineBackend::param(const QString& key) const {
    zv_pval stored;
    if (zv_pc_param(core(), key.toStdString(), stored) != 0) return std::nullopt;
    return EngineMapping::value(stored);
}

std::optional<zv_pc_snap> EngineBackend::rawSnapshot() const {
    if (!engine_) return std::nullopt;
    zv_pc_snap snapshot;
    zv_pc_snapshot(core(), snapshot);
    return snapshot;
}

std::optional<MeterFrame> EngineBackend::meters() {
    zv_meter_snap snapshot;
    zv_meter_snap_clear(snapshot);
    if (zv_meter_snapshot(zv_pc_meters(core()), snapshot) != 0) return std::nullopt;
    return EngineMapping::frame(snapshot);
}

std::optional<DIRuzozoStats> EngineBackend::connStats() const {
    if (!running_) return std::nullopt;
    return EngineMapping::stats(*rawSnapshot(), config_.relayVia);
}

std::optional<ZVAudioNow> EngineBackend::audioNow() const {
    if (!running_) return std::nullopt;
    const zv_pc_snap snapshot = *rawSnapshot();
    ZVAudioNow now{
        .outUID = config_.device,
        .outCh = {config_.outCh.begin(), config_.outCh.end()},
        .inUID = config_.inputDevice ? config_.inputDevice : config_.device,
        .inCh = {config_.inCh.begin(), config_.inCh.end()},
        .bufferFrames = ifKnown(snapshot.card_buffer),
        .sampleRate = ifKnown(snapshot.card_rate),
        .bufferAsked = config_.bufferFrames,
    };
    if (snapshot.tkdev_on) {
        now.talkMissing = snapshot.tkdev_lost;
        now.talkPeak = snapshot.talk_dev_stats[0];
        now.talkRMS = snapshot.talk_dev_stats[1];
    }
    return now;
}

std::optional<EngineBackend::Monitor> EngineBackend::monitor() const {
    const auto snapshot = rawSnapshot();
    if (!snapshot) return std::nullopt;
    return Monitor{snapshot->talk_rms, snapshot->p_talking, snapshot->talk_tx};
}

std::optional<double> EngineBackend::talkGate() const {
    const auto snapshot = rawSnapshot();
    return snapshot ? std::optional(snapshot->talk_x) : std::nullopt;
}

} // namespace zv
