#include "session/model/fake_backend.h"

#include "runtime/dates.h"

#include <cmath>

namespace zv {
namespace {

constexpr QStringView kCreateTab = u"c ";
constexpr NoteTabID kFirstOwnTabCounter = 100;
constexpr int kSiteBits = 4;

/// Between 0 and 1.
double wave(double radiansPerSecond, double time) {
    return 0.5 * std::sin(radiansPerSecond * time) + 0.5;
}

} // namespace

FakeBackend::FakeBackend(QString producerName, std::optional<QString> performer, bool isLinked, Clock& clock)
    : performerName(std::move(performer)), linked(isLinked), producerName_(std::move(producerName)), clock_(clock) {}

void FakeBackend::attach(Sink sink) {
    sink_ = std::move(sink);
    inject(SessionEvents::Session{producerName_});
    if (performerName) inject(SessionEvents::Me{*performerName});
    inject(SessionEvents::Linked{linked});
    inject(SessionEvents::Format{format});
}

void FakeBackend::inject(const SessionEvent& event) {
    if (const Sink sink = sink_) sink(event);
}

void FakeBackend::send(const PerformerCommand& command) {
    commands.push_back(command);
    carryOut(command);
    if (onSend) onSend(command);
}

void FakeBackend::carryOut(const PerformerCommand& command) {
    using namespace PerformerCommands;
    if (const auto* param = std::get_if<SetParam>(&command)) {
        write(param->key, param->value, Party::performer);
    } else if (const auto* camera = std::get_if<Camera>(&command)) {
        // Without a camera there is nothing to turn on, whichever way it was asked for.
        inject(SessionEvents::Camera{camera->on && hasCamera()});
    } else if (const auto* edit = std::get_if<NoteEdit>(&command)) {
        if (NoteTab* tab = notebook.tab(edit->tab)) tab->text = edit->text;
    } else if (const auto* ops = std::get_if<NoteOps>(&command)) {
        createTabs(ops->packet);
    } else if (std::holds_alternative<ClearConfirmed>(command)) {
        clearConfirmed();
    }
}

void FakeBackend::write(const QString& key, const ParamValue& value, Party by) {
    mirror.insert_or_assign(key, Written{value, by});
    inject(SessionEvents::Param{key, value, by, clock_.now()});
}

void FakeBackend::createTabs(const QString& packet) {
    for (const QString& line : packet.split('\n')) {
        if (!line.startsWith(kCreateTab)) continue;
        const NoteTabID id = (notebook.tabs.size() + kFirstOwnTabCounter) << kSiteBits | kPerformerNoteSite;
        notebook.tabs.push_back({.id = id, .name = line.mid(kCreateTab.size())});
        inject(SessionEvents::Notes{notebook});
    }
}

void FakeBackend::clearConfirmed() {
    if (recording) return;
    std::erase_if(box, [](const BoxTake& each) { return each.confirmed; });
    reportStorage();
}

void FakeBackend::reportStorage() {
    BlackBoxStorage storage;
    for (const BoxTake& each : box) {
        storage.bytes += each.bytes;
        if (each.confirmed) {
            storage.clearableBytes += each.bytes;
        } else {
            ++storage.pendingTakes;
        }
    }
    inject(SessionEvents::Storage{storage});
}

std::optional<MeterFrame> FakeBackend::meters() {
    if (meterFrame || !demo) return meterFrame;
    return demoFrame();
}

bool FakeBackend::isMuted() const {
    const auto mic = mirror.find(ParamKey::mic);
    return mic != mirror.end() && mic->second.value.asFlag() == false;
}

MeterFrame FakeBackend::demoFrame() const {
    const double time = toSecondsSince2001(clock_.now());
    const double flutter = 0.6 + 0.4 * wave(9, time);
    const double swell = wave(1.3, time);
    const double talkDB = talking_ ? 10 * wave(7, time) - 24 : MeterLevel::floorDB;
    return sampleFrame(flutter * 24 * swell - 30, talkDB, isMuted(), false);
}

bool FakeBackend::sendBlobLine(const QString& line) {
    if (!linked || blobBusy || !ZVBlobLine::valid(line)) return false;
    blobSent << line;
    return true;
}

void FakeBackend::receiveBlobLine(const QString& line) {
    if (onBlobLine) onBlobLine(line);
}

void FakeBackend::producerJoin() {
    producerIn = true;
    inject(SessionEvents::ProducerJoined{});
}

void FakeBackend::producerLeave() {
    stopRecording();
    producerIn = false;
    inject(SessionEvents::ProducerLeft{});
}

void FakeBackend::startRecording() {
    if (!std::exchange(recording, true)) inject(SessionEvents::RecordingStarted{++take});
}

void FakeBackend::stopRecording() {
    if (std::exchange(recording, false)) inject(SessionEvents::TakeSaved{take, ++takesToday});
}

void FakeBackend::showProject(bool shown) {
    producerSet(ParamKey::scene, ParamValue::choice(shown ? SceneKind::project : SceneKind::video));
}

void FakeBackend::giveLyrics(const std::optional<Lyrics>& lyrics) {
    inject(SessionEvents::Lyrics{lyrics});
    producerSet(ParamKey::scene, ParamValue::choice(lyrics ? SceneKind::lyrics : SceneKind::video));
}

void FakeBackend::giveNotes(const Notebook& notes) {
    notebook = notes;
    inject(SessionEvents::Notes{notebook});
}

void FakeBackend::talk(bool on) {
    talking_ = on;
    inject(SessionEvents::ProducerTalking{on});
}

void FakeBackend::linkUp(bool up) {
    linked = up;
    inject(SessionEvents::Linked{up});
}

void FakeBackend::fillBox(std::vector<BoxTake> takes) {
    box = std::move(takes);
    reportStorage();
}

void FakeBackend::confirmBox(int index) {
    if (index < 0 || index >= std::ssize(box)) return;
    box[index].confirmed = true;
    reportStorage();
}

void FakeBackend::setFormat(const SessionFormat& announced) {
    format = announced;
    inject(SessionEvents::Format{format});
}

} // namespace zv
