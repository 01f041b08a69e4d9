#pragma once

#include "standins/link_end/link_end.h"
#include "standins/relay/relay.h"
#include "support/link/frames.h"

#include <functional>
#include <string>
#include <vector>

namespace zv::test {

inline constexpr const char* kRelayToken = "token-of-the-room";
inline constexpr SealKey kRoomKey{1, 2, 3};

/// Relay options with a certificate of the shared test authority for these names.
standin::Relay::Options relayOptions(const std::vector<std::string>& names = {"127.0.0.1"});

std::string addressOf(const standin::Relay& relay);

/// A sealed end that meets its peer at a relay, trusting the shared test authority.
standin::LinkEnd::Options relayedEnd(const std::string& relay, int transport, SealRole role = SealRole::producer);

/// A link end that keeps what it receives.
struct RecordingEnd {
    struct Frame {
        FrameType type{};
        std::uint32_t seq = 0;
        Bytes payload;
    };

    explicit RecordingEnd(standin::LinkEnd::Options options);
    [[nodiscard]] std::size_t count(FrameType type) const;

    std::vector<Frame> received;
    standin::LinkEnd end;
};

/// Both ends of a link, pumped by the test's own thread.
struct RelayedPair {
    RelayedPair(standin::LinkEnd::Options producerOptions, standin::LinkEnd::Options performerOptions);
    RelayedPair(const standin::Relay& relay, int producerTransport, int performerTransport);

    /// False when the condition never held.
    [[nodiscard]] bool pumpUntil(const std::function<bool()>& condition);
    [[nodiscard]] bool link();

    RecordingEnd producer;
    RecordingEnd performer;
};

} // namespace zv::test
