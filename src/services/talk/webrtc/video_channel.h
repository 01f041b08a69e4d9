#pragma once

#include "services/talk/webrtc/peer_connection.h"
#include "services/video/frames/frame.h"

#include <QByteArray>

namespace zv {

/// The video of one connection: a track each way and a data channel. Main thread only, events too.
class VideoChannel {
public:
    struct Source {
        bool screen = false;
        int height = 720;
        int fps = 30;

        [[nodiscard]] int width() const { return height * 16 / 9; }
    };

    struct Encoding {
        bool active = false;
        int maxBitsPerSecond = 0;
        int maxFps = 30;
        double scaleDown = 1;
        bool keepResolution = true; ///< Else the frame rate and the resolution suffer alike.
    };

    struct Events {
        std::function<void(bool open)> channelStateChanged;
        std::function<void(const QByteArray&)> messageReceived;
        /// The newest frame, and how many have arrived since the last call.
        std::function<void(const ZVVFramePtr&, std::uint64_t arrivals)> frameReceived;
    };

    struct H264Preference {
        std::size_t variants = 0; ///< With none, the preferences were left alone.
        PeerConnection::Failure failure;
    };

    /// The side that `offers` starts with the encoding; the other has none until it has negotiated.
    VideoChannel(std::shared_ptr<PeerConnection> connection, bool offers, const Encoding& encoding, Events events);
    ~VideoChannel();

    [[nodiscard]] bool hasTransceiver() const;
    [[nodiscard]] bool hasReceivedTrack() const;
    H264Preference preferH264();

    /// Takes the pictures to send, whichever source is set.
    [[nodiscard]] std::shared_ptr<VideoOutput> output() const;
    /// Pictures are cropped to its shape and brought down to its size and rate.
    void setSource(const Source& source);
    /// False while there is no encoding to set.
    [[nodiscard]] bool setEncoding(const Encoding& encoding);
    /// -1 unless H.264 with a level was agreed on.
    [[nodiscard]] int sendH264Level() const;

    /// Dropped unless the channel is open.
    void sendMessage(const QByteArray& text);

private:
    struct Parts;

    std::shared_ptr<PeerConnection> connection_;
    MainThreadRelay relay_;
    std::unique_ptr<Parts> parts_;
};

} // namespace zv
