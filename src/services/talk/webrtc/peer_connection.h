#pragma once

/// WebRTC as the main thread sees it. Its headers stay in this module's sources, and whatever its threads report
/// arrives on a later turn of the event loop, and never after the connection was closed.

#include "services/talk/audio/audio_device.h"
#include "services/talk/signaling/ice_server.h"
#include "services/talk/webrtc/main_thread_relay.h"
#include "services/talk/webrtc/stats_report.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace webrtc {
class AudioProcessing;
}

namespace zv {

struct NativeFactory;
struct NativeConnection;

/// WebRTC's threads, codecs and audio device. They stay until the last connection has gone too.
class PeerFactory {
public:
    struct Options {
        bool allowLoopback = false;
        bool legacyVideoCodecs = false;
        /// Whether its connections process the voice. Without, WebRTC's audio processing module is left out: with
        /// every part of it off it would only hand on each sample as it came, both ways, at a cost to the talk thread.
        bool processing = true;
    };

    PeerFactory(const Options& options, std::shared_ptr<ZVTAudioDevice> device);
    /// With this audio processing module in place of WebRTC's own, whatever the options say.
    PeerFactory(const Options& options, std::shared_ptr<ZVTAudioDevice> device, webrtc::AudioProcessing& module);

private:
    friend class PeerConnection;
    std::shared_ptr<NativeFactory> native_;
};

enum class SdpKind { offer, answer };
enum class IceState { fresh, checking, connected, completed, failed, disconnected, closed };

struct IceCandidateLine {
    QString candidate;
    QString mid;
    int mline = 0;
};

class PeerConnection {
public:
    struct Settings {
        TalkIceServers iceServers;
        bool relayOnly = false;
    };
    struct Events {
        std::function<void(const IceCandidateLine&)> candidateFound;
        std::function<void(IceState)> iceStateChanged;
    };

    using Failure = std::optional<QString>;
    using Described = std::function<void(const Failure&, const QString& sdp)>;
    using Done = std::function<void(const Failure&)>;

    /// Throws `ZVTalkError` when WebRTC refuses the settings. `processing` is echo cancellation and its like.
    PeerConnection(const PeerFactory& factory, const Settings& settings, bool processing, Events events);
    ~PeerConnection();

    void close();
    [[nodiscard]] Failure configure(const Settings& settings);

    /// The offering side calls the first before it offers; the other calls the second after each offer.
    void addTalkTransceiver();
    [[nodiscard]] bool attachTalkTrack();

    void createOffer(bool restartIce, Described done);
    void createAnswer(Described done);
    void setLocalDescription(SdpKind kind, const QString& sdp, Done done);
    void setRemoteDescription(SdpKind kind, const QString& sdp, Done done);
    [[nodiscard]] std::optional<QString> localDescription() const;
    [[nodiscard]] std::optional<QString> remoteDescription() const;
    /// One that does not parse or fit is ignored.
    void addCandidate(const IceCandidateLine& line);

    void requestStats(std::function<void(const StatsReport&)> done);

private:
    friend class VideoChannel;
    class Observer;

    MainThreadRelay relay_;
    std::unique_ptr<Observer> observer_;
    std::unique_ptr<NativeConnection> native_;
};

} // namespace zv
