#include "services/camera/link/cam_link_host.h"

#include "runtime/overloaded.h"

#include <QSysInfo>

namespace zv {
namespace {

constexpr const char* kKeyringService = "com.vantrell.cam-pair";
constexpr qsizetype kIdDigitsInLog = 8;
constexpr qsizetype kIdDigitsInPrefix = 6;

} // namespace

/// One connected phone. Its frames reach the local video while it is the source.
class CamLinkHost::CamLinkPeer final : private ZVVFrameSink {
public:
    CamLinkPeer(CamLinkHost& owner, const std::shared_ptr<CamSession>& session)
        : call(session, nullptr, owner.config_,
               [log = owner.log_, prefix = "cam " + session->peer().id().left(kIdDigitsInPrefix) +
                                           ' '](const QString& line) { log(prefix + line); }),
          owner_(owner),
          id_(session->peer().id()),
          sinkToken_(call.video().remoteBus()->addSink(*this)) {}

    CamCall call;

private:
    void zvvBus(ZVVFrameBus&, const ZVVFramePtr& frame, ZVVState) override {
        if (frame && owner_.active_ == id_) owner_.local_->pushExternal(frame->pixelBuffer->view(), frame->rotation);
    }

    CamLinkHost& owner_;
    const QString id_;
    const Subscription sinkToken_;
};

CamLinkHost::CamLinkHost(std::unique_ptr<CamHost> host, std::shared_ptr<ZVVLocalVideo> local, CamLinkConfig config,
                         LogLine log)
    : host_(std::move(host)), local_(std::move(local)), config_(config), log_(std::move(log)) {
    host_->onEvent = [this](const CamHostEvent& event) { handle(event); };
}

CamLinkHost::~CamLinkHost() {
    onSource = nullptr;
    stop();
}

std::unique_ptr<CamLinkHost> CamLinkHost::app(std::shared_ptr<ZVVLocalVideo> local, LogLine log) {
    const QString hostName = QSysInfo::machineHostName();
    auto host = std::make_unique<CamHost>(
        CamPairBook(std::make_shared<CamKeychainStore>(kKeyringService)),
        CamHost::Config{.name = hostName.isEmpty() ? "Mac" : hostName, .person = "me"}, systemClock(), log);
    return std::make_unique<CamLinkHost>(std::move(host), std::move(local), CamLinkConfig(), std::move(log));
}

Task<std::uint16_t> CamLinkHost::start() {
    if (std::exchange(running_, true)) co_return 0;
    const Lifetime::Token current = sinceStop_.token();
    try {
        co_return co_await host_->start();
    } catch (...) {
        if (!current.expired()) running_ = false;
        throw;
    }
}

void CamLinkHost::openSession() {
    opening_.start(startIfPaired());
}

Task<> CamLinkHost::startIfPaired() {
    if (!co_await isAnyPhonePaired()) {
        log_("cam link: no paired cameras — listener off");
        co_return;
    }
    try {
        co_await start();
    } catch (const std::exception& error) {
        log_("cam link: start failed: " + fromUtf8(error.what()));
    }
}

Task<bool> CamLinkHost::isAnyPhonePaired() const {
    try {
        co_return !(co_await host_->pairs()).empty();
    } catch (const std::exception&) {
        co_return false; // The keyring is locked or absent.
    }
}

void CamLinkHost::stop() {
    opening_.dropAll();
    sinceStop_.renew();
    running_ = false;
    host_->stop();
    peers_.clear();
    setSource(std::nullopt);
}

std::vector<CamLinkInfo> CamLinkHost::cameras() const {
    std::vector<CamLinkInfo> rows;
    for (const auto& [id, peer] : peers_) {
        const ZVVLinkStats stats = peer->call.video().stats();
        rows.push_back({.peerID = id,
                        .name = peer->call.session()->peer().name,
                        .role = host_->role(id),
                        .framesReceived = stats.framesReceived,
                        .framesSent = stats.framesSent,
                        .fps = stats.fps,
                        .codec = stats.codec,
                        .droppedNonHost = peer->call.droppedNonHost()});
    }
    return rows;
}

ZVVBusPtr CamLinkHost::bus(const QString& peerID) const {
    const auto peer = peers_.find(peerID);
    return peer != peers_.end() ? peer->second->call.video().remoteBus() : nullptr;
}

void CamLinkHost::handle(const CamHostEvent& event) {
    using namespace CamHostEvents;
    const auto onMessage = [this](const Message& message) {
        if (const auto peer = peers_.find(message.peerID); peer != peers_.end())
            peer->second->call.incoming(message.payload);
    };
    std::visit(Overloaded{[this](const Connected& camera) { connected(camera.session); },
                          [this](const Disconnected& camera) { disconnected(camera.peerID); },
                          [this](const ForgottenByPeer& camera) { disconnected(camera.peerID); },
                          [this](const CamRosterEvent& change) { rosterChanged(change); }, onMessage,
                          [](const auto&) {}},
               event);
}

void CamLinkHost::connected(const std::shared_ptr<CamSession>& session) {
    const CamPeer& phone = session->peer();
    const QString id = phone.id();
    peers_[id] = std::make_unique<CamLinkPeer>(*this, session);
    peers_[id]->call.start();
    log_("camera " + phone.name + ' ' + phone.shortId() + " on link (" + session->via() + ")");
    // The roster outlasts `stop`, and says nothing about a phone that it still lists as active.
    if (host_->role(id) == CamRole::active) switchTo(id);
}

void CamLinkHost::disconnected(const QString& peerID) {
    peers_.erase(peerID);
    if (active_ == peerID) switchTo(std::nullopt);
}

void CamLinkHost::rosterChanged(const CamRosterEvent& event) {
    using Kind = CamRosterEvent::Kind;
    if (event.kind == Kind::active) {
        switchTo(event.camera);
    } else if (event.kind == Kind::noActive || (event.kind == Kind::standby && active_ == event.camera)) {
        switchTo(std::nullopt);
    }
}

void CamLinkHost::switchTo(const std::optional<QString>& peerID) {
    if (active_ == peerID) return;
    log_(peerID ? "source: phone camera " + peerID->left(kIdDigitsInLog) : "source: Mac camera");
    setSource(peerID);
}

void CamLinkHost::setSource(const std::optional<QString>& peerID) {
    active_ = peerID;
    local_->externalCamera = peerID.has_value();
    if (onSource) onSource(peerID);
}

} // namespace zv
