#pragma once

#include "os/crypto.h"
#include "services/talk/signaling/session_signaling.h"
#include "services/talk/signaling/talk_role.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace zv {

/// Seals signalling with keys derived from the room secret, one for each direction, so that a message
/// cannot be reflected to its sender. The envelope is described in docs/rooms.md. Main thread only.
class ZVSignalSeal : public ZVSignalSealer {
public:
    using SecretSource = std::function<std::optional<QByteArray>()>;

    static constexpr int version = 1;

    /// `secret` is asked on every operation; a changed secret starts the seal afresh.
    ZVSignalSeal(ZVTalkRole role, SecretSource secret);
    ZVSignalSeal(ZVTalkRole role, QByteArray secret);
    ~ZVSignalSeal() override;

    [[nodiscard]] std::optional<Json> seal(const Json& message) override;
    [[nodiscard]] std::optional<Json> open(const Json& envelope) override;

    /// The key of the messages that side `from` sends.
    [[nodiscard]] static os::Key key(const QByteArray& secret, ZVTalkRole from);

private:
    /// A place in one sender's sequence of messages.
    struct Position {
        QByteArray stream;
        std::uint32_t counter = 0;

        [[nodiscard]] os::Nonce nonce() const;
        [[nodiscard]] QByteArray aad(ZVTalkRole from) const;
        [[nodiscard]] static std::optional<Position> ofEnvelope(const Json& envelope);
    };

    [[nodiscard]] bool ready();
    void newStream();
    [[nodiscard]] bool isReplay(const Position& position) const;
    void recordAccepted(const Position& position);

    ZVTalkRole role_;
    SecretSource secret_;
    std::optional<os::Digest> keyID_; ///< Tells a changed secret from the one in use.
    os::Key sendKey_{};
    os::Key recvKey_{};
    Position sent_;
    std::deque<Position> seen_; ///< The last accepted message of each peer stream, oldest stream first.
};

} // namespace zv
