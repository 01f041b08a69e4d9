#pragma once

#include "base/language/lang.h"
#include "base/status/link_vocabulary.h"

#include <QString>

#include <array>
#include <optional>

namespace zv {

enum class ZVDropReason { noInternet, peerOffline, serverDown };

inline constexpr std::array kAllDropReasons{ZVDropReason::noInternet, ZVDropReason::peerOffline,
                                            ZVDropReason::serverDown};

/// What is known at one tick. A fact that has not been reported is absent.
struct ZVDropFacts {
    bool reconnecting = false;
    std::optional<bool> netUp;
    std::optional<bool> serverUp;
    std::optional<bool> peerInRoom;

    bool operator==(const ZVDropFacts&) const = default;
};

/// What the drop screen shows while a broken link is being restored.
struct ZVDropInfo {
    std::optional<ZVDropReason> reason;
    std::optional<int> endsIn; ///< seconds until the session is given up

    [[nodiscard]] bool spinnerOnly() const { return !reason && !endsIn; }

    bool operator==(const ZVDropInfo&) const = default;
};

/// Times the drop screen: quiet at first, then the reason and a countdown from the moment a side went down.
class ZVDropWatch {
public:
    static constexpr double quietSeconds = 3;
    static constexpr double holdSeconds = 600;

    [[nodiscard]] static std::optional<ZVDropReason> reason(const ZVDropFacts& facts);

    /// None while the link is not reconnecting.
    std::optional<ZVDropInfo> feed(const ZVDropFacts& facts, double now);

private:
    std::optional<double> since_;
    std::optional<double> ownSince_;
    std::optional<double> peerSince_;
};

namespace ZVDropCopy {

[[nodiscard]] QString reason(ZVDropReason reason, ZVLinkRole role, const QString& peer, ZVLang lang);
[[nodiscard]] QString ends(int seconds, ZVLang lang);
[[nodiscard]] QString endNow(ZVLang lang);

} // namespace ZVDropCopy
} // namespace zv
