#pragma once

/// The session core's end of the link: what it knows of the producer there, and how its frames leave.

#include "engine/link/diagnostics.h"
#include "engine/link/transport.h"
#include "engine/session/core/producer_status.h"
#include "engine/wire/audio_frames.h"
#include "engine/wire/control_frame.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zv {

struct zv_perf;

namespace core {

/// Milliseconds, measured by our PINGs.
struct RoundTrips {
    double last = 0;
    std::optional<double> lowestThisSecond;
    std::optional<double> lowest; ///< Of the last second that had one.
};

/// Why the producer turned the link down; the network thread acts on it.
struct Rejection {
    std::uint32_t code = 0;
    std::uint32_t wantedRate = 0;
};

struct ProducerLink {
    zv_tr transport;
    zv_nd diagnostics;
    Ticks now = 0; ///< Of the call in progress.
    Ticks connectedAt = 0;
    bool welcomed = false; ///< A WELCOME was taken on the link that is up.
    bool mustClose = false;
    Rejection rejection;

    std::uint32_t extraCaps = 0; ///< What HELLO says about rate conversion.
    std::uint32_t caps = 0;      ///< Of the last WELCOME, as are the codecs.
    std::uint32_t codecs = 0;
    bool everWelcomed = false;

    std::optional<zv_stat> stat;
    RoundTrips roundTrips;
    std::uint64_t badControlFrames = 0;

    std::uint32_t nextSeq = 0;
    std::array<std::uint8_t, kMaxAudioFrameBytes> frameBuffer{};

    [[nodiscard]] bool isUp() const { return transport.sink != nullptr; }
    [[nodiscard]] bool producerHas(std::uint32_t cap) const { return welcomed && (caps & cap) != 0; }
    [[nodiscard]] ProducerStatus producerStatus() const { return {stat, diagnostics}; }

    /// Whether nothing of this class waits in the transport.
    [[nodiscard]] bool isClear(TrafficClass trafficClass) const;
    /// Background traffic goes only then, so that it never delays the live take.
    [[nodiscard]] bool isIdle() const { return isClear(kClassTake) && isClear(kClassResend); }

    /// Sends the frame that `encode(buffer, seq)` writes. False without a link, or when it wrote none. A frame that
    /// goes into the connection's buffer at once is written there, rather than here and then copied.
    bool send(TrafficClass trafficClass, auto encode, Ticks deadline = 0) {
        if (!isUp()) return false;
        if (const ByteSpan room = zv_tr_room_at_once(transport, trafficClass, frameBuffer.size(), deadline, now);
            !room.empty()) {
            const std::size_t size = encode(room, nextSeq);
            if (size == 0) return false;
            ++nextSeq;
            zv_tr_sent_at_once(transport, trafficClass, size, now);
            return true;
        }
        const std::size_t size = encode(ByteSpan(frameBuffer), nextSeq);
        if (size == 0) return false;
        ++nextSeq;
        return zv_tr_send(transport, trafficClass, ByteView(frameBuffer).first(size), deadline, now) >= 0;
    }

    bool sendControl(TrafficClass trafficClass, const zv_ctl_msg& message);
};

/// Sends what the CONTROL state has for the producer.
void flushControl(zv_perf& perf);

} // namespace core

/// Returns 0, or -1 without a link or for an invalid message.
int zv_perf_ctl_send(zv_perf& perf, const zv_ctl_msg& message);

} // namespace zv
