#include "services/talk/webrtc/peer_connection.h"

#include "services/talk/signaling/talk_error.h"
#include "services/talk/webrtc/native.h"
#include "services/talk/webrtc/turn_trust.h"

#include <api/stats/rtc_stats_report.h>

namespace zv {
namespace {

using Native = webrtc::PeerConnectionInterface;

constexpr const char* kTalkId = "talk";

PeerConnection::Failure failureOf(const webrtc::RTCError& error) {
    return error.ok() ? PeerConnection::Failure() : fromUtf8(error.message());
}

std::optional<QString> textOf(const webrtc::SessionDescriptionInterface* description) {
    std::string text;
    if (!description || !description->ToString(&text)) return std::nullopt;
    return fromUtf8(text);
}

/// Null, and `done` has been told why, when the text is no session description.
std::unique_ptr<webrtc::SessionDescriptionInterface> parse(SdpKind kind, const QString& sdp,
                                                           const PeerConnection::Done& done) {
    webrtc::SdpParseError error;
    const auto type = kind == SdpKind::offer ? webrtc::SdpType::kOffer : webrtc::SdpType::kAnswer;
    auto description = webrtc::CreateSessionDescription(type, sdp.toStdString(), &error);
    if (!description) done(fromUtf8(error.description));
    return description;
}

Native::RTCConfiguration configurationOf(const PeerConnection::Settings& settings) {
    Native::RTCConfiguration configuration;
    for (const TalkIceServer& server : settings.iceServers) {
        Native::IceServer& entry = configuration.servers.emplace_back();
        for (const QString& url : server.urls) entry.urls.push_back(url.toStdString());
        entry.username = server.username.value_or("").toStdString();
        entry.password = server.credential.value_or("").toStdString();
    }
    configuration.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    configuration.type = settings.relayOnly ? Native::kRelay : Native::kAll;
    configuration.continual_gathering_policy = Native::GATHER_CONTINUALLY;
    configuration.tcp_candidate_policy = Native::kTcpCandidatePolicyEnabled;
    configuration.bundle_policy = Native::kBundlePolicyMaxBundle;
    configuration.rtcp_mux_policy = Native::kRtcpMuxPolicyRequire;
    // Each decoded picture goes to the video link on the decoder's own thread, which copies it into the bus's pool
    // at once, rather than through a thread of its own that wakes to hand on each picture.
    configuration.set_prerenderer_smoothing(false);
    return configuration;
}

cricket::AudioOptions audioOptions(bool processing) {
    cricket::AudioOptions options;
    if (!processing) {
        options.auto_gain_control = false;
        options.echo_cancellation = false;
        options.highpass_filter = false;
        options.noise_suppression = false;
    }
    return options;
}

IceState iceStateOf(Native::IceConnectionState state) {
    switch (state) {
    case Native::kIceConnectionNew: return IceState::fresh;
    case Native::kIceConnectionChecking: return IceState::checking;
    case Native::kIceConnectionConnected: return IceState::connected;
    case Native::kIceConnectionCompleted: return IceState::completed;
    case Native::kIceConnectionFailed: return IceState::failed;
    case Native::kIceConnectionDisconnected: return IceState::disconnected;
    default: return IceState::closed;
    }
}

/// Null for lists and maps, which nobody reads.
Json jsonOf(const webrtc::RTCStatsMemberInterface& member) {
    using Member = webrtc::RTCStatsMemberInterface;
    const auto as = [&member]<class T>(T) -> Json { return *member.cast_to<webrtc::RTCStatsMember<T>>(); };
    switch (member.type()) {
    case Member::kBool: return as(bool{});
    case Member::kInt32: return as(std::int32_t{});
    case Member::kUint32: return as(std::uint32_t{});
    case Member::kInt64: return as(std::int64_t{});
    case Member::kUint64: return as(std::uint64_t{});
    case Member::kDouble: return as(double{});
    case Member::kString: return as(std::string());
    default: return nullptr;
    }
}

class DescriptionObserver : public webrtc::CreateSessionDescriptionObserver {
public:
    explicit DescriptionObserver(PeerConnection::Described done) : done_(std::move(done)) {}

    void OnSuccess(webrtc::SessionDescriptionInterface* description) override {
        const std::unique_ptr<webrtc::SessionDescriptionInterface> owned(description);
        done_({}, textOf(description).value_or(""));
    }
    void OnFailure(webrtc::RTCError error) override { done_(failureOf(error), {}); }

private:
    PeerConnection::Described done_;
};

class LocalSetObserver : public webrtc::SetLocalDescriptionObserverInterface {
public:
    explicit LocalSetObserver(PeerConnection::Done done) : done_(std::move(done)) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override { done_(failureOf(error)); }

private:
    PeerConnection::Done done_;
};

class RemoteSetObserver : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit RemoteSetObserver(PeerConnection::Done done) : done_(std::move(done)) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override { done_(failureOf(error)); }

private:
    PeerConnection::Done done_;
};

class StatsObserver : public webrtc::RTCStatsCollectorCallback {
public:
    explicit StatsObserver(std::function<void(const StatsReport&)> done) : done_(std::move(done)) {}

    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& native) override {
        StatsReport report;
        for (const webrtc::RTCStats& stats : *native) {
            Json& entry = report.entries[stats.id()];
            for (const webrtc::RTCStatsMemberInterface* member : stats.Members()) {
                if (member->is_defined()) entry[member->name()] = jsonOf(*member);
            }
            entry["type"] = stats.type();
        }
        done_(report);
    }

private:
    std::function<void(const StatsReport&)> done_;
};

} // namespace

class PeerConnection::Observer final : public webrtc::PeerConnectionObserver {
public:
    explicit Observer(Events events) : events_(std::move(events)) {}

    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override {
        std::string line;
        if (!candidate->ToString(&line)) return;
        events_.candidateFound({fromUtf8(line), fromUtf8(candidate->sdp_mid()), candidate->sdp_mline_index()});
    }
    void OnIceConnectionChange(Native::IceConnectionState state) override {
        events_.iceStateChanged(iceStateOf(state));
    }

    void OnSignalingChange(Native::SignalingState) override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    void OnIceGatheringChange(Native::IceGatheringState) override {}

private:
    const Events events_;
};

PeerConnection::PeerConnection(const PeerFactory& factory, const Settings& settings, bool processing, Events events)
    : observer_(std::make_unique<Observer>(Events{relay_(events.candidateFound), relay_(events.iceStateChanged)})),
      native_(std::make_unique<NativeConnection>(NativeConnection{.owner = factory.native_})) {
    auto& maker = *factory.native_->factory;
    webrtc::PeerConnectionDependencies dependencies(observer_.get());
    dependencies.tls_cert_verifier = makeTurnCertificateVerifier();
    auto made = maker.CreatePeerConnectionOrError(configurationOf(settings), std::move(dependencies));
    if (!made.ok()) throw ZVTalkError(fromUtf8(made.error().message()));
    native_->connection = made.MoveValue();
    native_->talkTrack = maker.CreateAudioTrack(kTalkId, maker.CreateAudioSource(audioOptions(processing)).get());
}

PeerConnection::~PeerConnection() {
    close();
}

void PeerConnection::close() {
    relay_.cut();
    native_->connection->Close();
}

PeerConnection::Failure PeerConnection::configure(const Settings& settings) {
    // WebRTC refuses a configuration that differs from its own in anything that cannot change.
    Native::RTCConfiguration configuration = native_->connection->GetConfiguration();
    const Native::RTCConfiguration wanted = configurationOf(settings);
    configuration.servers = wanted.servers;
    configuration.type = wanted.type;
    return failureOf(native_->connection->SetConfiguration(configuration));
}

void PeerConnection::addTalkTransceiver() {
    webrtc::RtpTransceiverInit both;
    both.direction = webrtc::RtpTransceiverDirection::kSendRecv;
    both.stream_ids = {kTalkId};
    native_->connection->AddTransceiver(native_->talkTrack, both);
}

bool PeerConnection::attachTalkTrack() {
    for (const auto& sender : native_->connection->GetSenders()) {
        if (sender->track().get() == native_->talkTrack.get()) return true;
    }
    return native_->connection->AddTrack(native_->talkTrack, {kTalkId}).ok();
}

void PeerConnection::createOffer(bool restartIce, Described done) {
    Native::RTCOfferAnswerOptions options;
    options.ice_restart = restartIce;
    native_->connection->CreateOffer(rtc::make_ref_counted<DescriptionObserver>(relay_(done)).get(), options);
}

void PeerConnection::createAnswer(Described done) {
    native_->connection->CreateAnswer(rtc::make_ref_counted<DescriptionObserver>(relay_(done)).get(), {});
}

void PeerConnection::setLocalDescription(SdpKind kind, const QString& sdp, Done done) {
    const Done relayed = relay_(done);
    if (auto description = parse(kind, sdp, relayed)) {
        native_->connection->SetLocalDescription(std::move(description),
                                                 rtc::make_ref_counted<LocalSetObserver>(relayed));
    }
}

void PeerConnection::setRemoteDescription(SdpKind kind, const QString& sdp, Done done) {
    const Done relayed = relay_(done);
    if (auto description = parse(kind, sdp, relayed)) {
        native_->connection->SetRemoteDescription(std::move(description),
                                                  rtc::make_ref_counted<RemoteSetObserver>(relayed));
    }
}

// The descriptions change on the signalling thread as candidates come, so they are read there.

std::optional<QString> PeerConnection::localDescription() const {
    return native_->owner->signaling->BlockingCall([this] { return textOf(native_->connection->local_description()); });
}

std::optional<QString> PeerConnection::remoteDescription() const {
    return native_->owner->signaling->BlockingCall(
        [this] { return textOf(native_->connection->remote_description()); });
}

void PeerConnection::addCandidate(const IceCandidateLine& line) {
    std::unique_ptr<webrtc::IceCandidateInterface> candidate(
        webrtc::CreateIceCandidate(line.mid.toStdString(), line.mline, line.candidate.toStdString(), nullptr));
    // This form waits its turn behind a description that is still being set.
    if (candidate) native_->connection->AddIceCandidate(std::move(candidate), [](const webrtc::RTCError&) {});
}

void PeerConnection::requestStats(std::function<void(const StatsReport&)> done) {
    native_->connection->GetStats(rtc::make_ref_counted<StatsObserver>(relay_(done)).get());
}

} // namespace zv
