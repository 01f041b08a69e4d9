#include "standins/studio/studio.h"

#include "engine/session/core/minus_gap_log.h"
#include "runtime/encoding.h"
#include "services/account/account_config.h"
#include "services/room/url_transport.h"
#include "services/talk/rooms/room_signaling.h"
#include "support/qt/spin.h"
#include "support/tls/test_ca.h"

#include <algorithm>

namespace zv::standin {
namespace {

constexpr qsizetype kTokenDigits = 32;
constexpr double kDeleteRoomSeconds = 30;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 360;
constexpr int kPictureFps = 15;
// States of a "tfill" event.
constexpr std::int64_t kFillWaiting = 2;
constexpr std::int64_t kFillWhole = 3;

QString randomWord() {
    return toHex(ZVRoomSecret::generate().value()).left(kTokenDigits);
}

void unlogged(const QString&) {}

} // namespace

QByteArray StudioService::allItSaw() {
    QByteArray seen = dumpJson(rooms.received()) + dumpJson(hubs.received());
    for (const Request& request : server.requests()) {
        seen += (request.path + request.query.toString()).toUtf8() + request.body;
        for (const auto& [name, value] : request.headers) seen += name + value;
    }
    return seen;
}

Studio::Studio(StudioService& service, StudioOptions options)
    : service_(service),
      options_(std::move(options)),
      relayToken_(randomWord().toStdString()),
      producer_(throughNewRelay(options_.producer), options_.switches) {
    options_.way == StudioOptions::Way::hub ? openHubRoom() : openServiceRoom();
}

LinkEnd::Options Studio::startRelay() {
    const test::TestCertificate certificate = test::TestCa::shared().issue({Service::kRelay});
    const Relay::Options options{.address = Service::addressOf(Service::kRelay).toStdString(),
                                 .certificatePem = certificate.certificatePem,
                                 .keyPem = certificate.keyPem,
                                 .name = "relay-" + std::to_string(++relaysStarted_),
                                 .token = relayToken_};
    const std::uint16_t port =
        options_.startsRelay ? options_.startsRelay(options) : relays_.emplace_back(options).port();
    SealKey key{};
    std::ranges::copy(byteSpan(roomKey_), key.begin());
    return {.relay = Service::kRelay + (':' + std::to_string(port)),
            .token = relayToken_,
            .caFile = test::TestCa::shared().file(),
            .roomKey = key};
}

ProducerOptions Studio::throughNewRelay(ProducerOptions options) {
    options.name = options_.name.toStdString();
    options.link = startRelay();
    return options;
}

void Studio::openHubRoom() {
    const HubRoutes::Invite invite = service_.hubs.addRoom(Service::kHub);
    hubRoom_ = invite.room;
    inviteLink_ = ZVRoomSecret::link(invite.joinURL, roomKey_);
    startPeer(nullptr);
    if (!peer_->talk.resumeRoomWithKey(invite.producerKey) ||
        !test::spinUntil([this] { return peer_->talk.stats().hubConnected; })) {
        throw std::runtime_error("the studio could not enter its room on the hub");
    }
}

void Studio::openServiceRoom() {
    signIn();
    if (options_.contacts) startContacts();
    room_ = makeRoomHost();
    if (contacts_) cards_ = contacts_->linkCards(std::make_shared<ZVRoomCardRoom>(*room_));
    const ZVRoomCreated created = test::await(room_->create(std::nullopt, ZVRoomRole::artist));
    inviteLink_ = ZVRoomSecret::link(created.link.linkURL, roomKey_);
    startPeer(std::make_shared<ZVRoomSignaling>(room_));
    peer_->talk.start();
}

void Studio::signIn() {
    const QString email = randomWord() + "@example.test";
    const QString password = randomWord();
    accountID_ = service_.accounts.addAccount(email, password, options_.name);
    account_ = ZVAccountConfig::makeSession(ZVAppKind::studio, ZVAccountConfig::baseURL(), HttpSession(),
                                            std::make_shared<ZVMemorySecureStore>(), unlogged);
    test::await(account_->login(email, password));
}

std::shared_ptr<ZVRoomHost> Studio::makeRoomHost() {
    auto room =
        std::make_shared<ZVRoomHost>(*account_, std::make_shared<ZVRoomURLTransport>(ZVRoomProtocol(defaults_)),
                                     std::make_shared<ZVMemorySecureStore>(), Service::kHub, systemClock(), unlogged);
    room->nameSecret = [key = roomKey_] { return key; };
    room->setAdmitsSealedGuests(options_.admitsAtOnce);
    return room;
}

void Studio::startContacts() {
    const auto keyring = std::make_shared<ZVMemorySecureStore>();
    keys_ = std::make_shared<ZVCallKeys>(
        keyring, [this] { return std::optional(accountID_); }, [] { return QString("studio-device"); },
        QStringList{Service::kHub}, [] { return systemClock().now(); }, unlogged);
    contacts_ = std::make_unique<ZVContacts>(
        *account_, std::make_shared<ZVContactsURLTransport>(ZVAccountConfig::baseURL(), HttpSession(), unlogged),
        keyring, keys_, systemClock(), unlogged);
    contacts_->setHostsCalls(true);
    contacts_->start();
    if (!test::spinUntil([this] { return contacts_->connection() == ZVPresenceConnection::online(); }))
        throw std::runtime_error("the studio's presence never came online");
}

std::shared_ptr<ZVCallRoomHost> Studio::newCallRoom() {
    // A call is a session of its own, not the return of an earlier one.
    producer_.sayBye(kByeNewEpoch);
    cards_.reset();
    if (peer_) peer_->talk.stop();
    peer_.reset();
    room_ = makeRoomHost();
    // The callee proves itself by its sealed name, so it is let in without asking.
    room_->setAdmitsSealedGuests(true);
    callHost_ = std::make_shared<ZVRoomCallHost>(*room_, QStringList{Service::kHub}, [key = roomKey_] { return key; });
    return callHost_;
}

void Studio::enterCallRoom() {
    cards_ = contacts_->linkCards(std::make_shared<ZVRoomCardRoom>(*room_));
    startPeer(std::make_shared<ZVRoomSignaling>(room_));
    peer_->talk.start();
}

void Studio::call(const QString& account) {
    test::await(contacts_->call(account, newCallRoom()));
    enterCallRoom();
}

void Studio::acceptCall() {
    if (!test::spinUntil([this] { return !contacts_->incoming().empty(); }))
        throw std::runtime_error("no call rang at the studio");
    const QString callID = contacts_->incoming().front().callID;
    test::await(contacts_->acceptHosting(callID, newCallRoom()));
    enterCallRoom();
}

void Studio::startPeer(std::shared_ptr<ZVSessionSignaling> signaling) {
    peer_.emplace(TalkPeer::Options{.signaling = std::move(signaling),
                                    .hub = Service::kHub,
                                    .roomSecret = roomKey_,
                                    .toneHertz = options_.toneHertz,
                                    .toneAmplitude = options_.toneAmplitude});
    peer_->onApp = [this](const Json& message) { answer(message); };
    if (options_.showsPicture) peer_->showPicture(kPictureWidth, kPictureHeight, kPictureFps);
}

void Studio::answer(const Json& message) {
    if (const auto name = jsonText(jsonMember(message, "who"), "name")) performerName_ = *name;
    if (jsonText(message, "want") != "engine") return;
    peer_->talk.sendApp({{"who", {{"name", options_.name}}}});
    sendEngineInvite();
}

void Studio::sendEngineInvite() {
    peer_->talk.sendApp(
        {{"engine", {{"connect", producer_.address()}, {"relay_token", relayToken_}, {"gen", relaysStarted_}}}});
}

QStringList Studio::waitingGuests() const {
    QStringList names;
    for (const ZVRoomPeer& guest : room_->pending()) names << guest.name;
    return names;
}

void Studio::admit() {
    room_->admit(room_->pending().at(0).participant);
}

void Studio::decline() {
    room_->decline(room_->pending().at(0).participant);
}

void Studio::startRecording() {
    producer_.startTake(++take_);
}

void Studio::stopRecording() {
    producer_.sendEvent(listEvent("tfill", {take_, kFillWaiting, 50}));
    producer_.stopTake(take_);
}

void Studio::confirmTake() {
    producer_.sendEvent(listEvent("tfill", {take_, kFillWhole, 100}));
    producer_.sendEvent(listEvent("saved", {take_, take_}));
}

Relay& Studio::relay() {
    if (relays_.empty()) throw std::logic_error("the studio's relays run elsewhere");
    return relays_.back();
}

void Studio::moveRelay() {
    producer_.moveTo(startRelay());
    sendEngineInvite();
}

std::optional<std::string> Studio::takeMismatch(std::uint64_t moreFrames) {
    const std::uint64_t wanted = producer_.takeProgress().frames + moreFrames;
    TakeAssembly take;
    Producer::TakeProgress progress;
    // Polled without a copy, which would hold the producer's thread up; copied once it is there, and again should
    // a gap have opened since.
    if (!test::spinUntil([&] {
            progress = producer_.takeProgress();
            return progress.frames >= wanted && progress.whole &&
                   (take = producer_.take(), take.frames() >= wanted && take.isWhole());
        })) {
        return "only " + std::to_string(progress.frames) + " frames, or not whole";
    }
    // What the card played: the backing track, silent where the performer had none of it in time, which its
    // STAT names once a second. A busy machine may hold up the studio, its relay or the performer's link; the
    // silence that follows is no fault of the take, but silence anywhere else is.
    Producer::PerformerGaps gaps;
    if (!test::spinUntil([&] {
            gaps = producer_.performerGaps();
            return gaps.frontier >= static_cast<std::int64_t>(take.end());
        })) {
        return gaps.frontier == core::MinusGapLog::kOverflowed
                   ? "the performer's account of its gaps overflowed"
                   : "the performer has not said what it played up to tag " + std::to_string(take.end());
    }
    const HeardTrack heard = standin::heard(testSignal, take.t0, take.frames(), take.rate, gaps.silent, gaps.unplaced);
    const std::string differences = take.differencesFrom(heard.samples, heard.unjudged);
    if (differences.empty()) return std::nullopt;
    return "the take differs: " + differences + "; the performer played " + std::to_string(zv_rsg_total(gaps.silent)) +
           " frames of silence, the studio never got " + std::to_string(producer_.backingTrackLeftOut()) +
           " frames of the backing track out";
}

void Studio::end() {
    producer_.sayBye();
    if (room_) room_->end();
    peer_->talk.stop();
    if (!room_) test::await(peer_->talk.closeRoom(hubRoom_, HubRoutes::kToken, kDeleteRoomSeconds));
}

} // namespace zv::standin
