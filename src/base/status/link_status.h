#pragma once

#include "base/language/lang.h"
#include "base/status/disk_report.h"
#include "base/status/link_grade.h"
#include "base/status/link_vocabulary.h"

#include <QString>

#include <optional>

namespace zv {

/// The facts from which the one shown condition is chosen.
struct ZVLinkInputs {
    std::optional<ZVLinkGrade> grade = ZVLinkGrade::good;
    bool serverDown = false;
    bool linkRefused = false;
    bool peerOffline = false;
    bool reconnecting = false;
    bool wifiStall = false;
    bool keyMismatch = false;
    std::optional<ZVDiskWarning> disk;

    /// The most urgent condition that holds.
    [[nodiscard]] ZVLinkState state() const;

    bool operator==(const ZVLinkInputs&) const = default;
};

namespace ZVLinkStatusCopy {

/// The texts of a state with its lock. `peer` is the peer's name and may be empty.
[[nodiscard]] ZVLinkStatusText text(ZVLinkState state, ZVLinkRole role, ZVLang lang, const QString& peer, bool secure);

/// The same before the lock is decided.
[[nodiscard]] ZVLinkStatusText base(ZVLinkState state, ZVLinkRole role, ZVLang lang, const QString& peer);

[[nodiscard]] ZVLinkStatusText peerLeft(ZVLinkRole role, ZVLang lang, const QString& peer);
[[nodiscard]] QString offlineShort(ZVLang lang);

/// Whether a text holds figures or technical words, which a status must spare the musician.
[[nodiscard]] bool forbiddenOnScreen(const QString& text);

} // namespace ZVLinkStatusCopy

namespace ZVLinkAdvice {

[[nodiscard]] QString title(ZVLang lang);

/// What to do about a weak link, given which sides are weak. Empty when this screen's user can do nothing.
[[nodiscard]] QString text(ZVLinkRole role, ZVLang lang, bool own, bool peer);

} // namespace ZVLinkAdvice
} // namespace zv
