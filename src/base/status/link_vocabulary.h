#pragma once

#include "base/language/lang.h"
#include "base/status/disk_report.h"

#include <QString>

#include <array>
#include <optional>

namespace zv {

/// Whose screen a text is for. On the studio's the peer is the artist, and the other way round.
enum class ZVLinkRole { studio, artist };

/// The one condition of the link that the interface shows.
enum class ZVLinkState {
    good,
    fair,
    poor,
    reconnecting,
    noServer,
    linkRefused,
    peerOffline,
    notSecured,
    audioStopped, ///< no engine runs, so nothing records and nothing reaches the other side
    diskLow,
    diskFull,
    diskOffline,
    journalOff,
};

inline constexpr std::array kAllLinkStates{
    ZVLinkState::good,         ZVLinkState::fair,        ZVLinkState::poor,        ZVLinkState::reconnecting,
    ZVLinkState::noServer,     ZVLinkState::linkRefused, ZVLinkState::peerOffline, ZVLinkState::notSecured,
    ZVLinkState::audioStopped, ZVLinkState::diskLow,     ZVLinkState::diskFull,    ZVLinkState::diskOffline,
    ZVLinkState::journalOff,
};

enum class ZVLinkTone { ok, amber, red, quiet };
enum class ZVLinkLock { none, closed, open };

/// The names of the cases, as catalogue keys and the journal spell them.
[[nodiscard]] QString rawValue(ZVLinkRole role);
[[nodiscard]] QString rawValue(ZVLinkState state);
[[nodiscard]] QString rawValue(ZVLinkLock lock);

/// The name to call the peer by on this role's screen: its own, or a word for its role.
[[nodiscard]] QString peerDisplayName(const QString& peer, ZVLinkRole role, ZVLang lang);

/// The texts of one shown condition.
struct ZVLinkStatusText {
    ZVLinkState state = ZVLinkState::good;
    ZVLinkTone tone = ZVLinkTone::ok;
    QString pill;
    QString line1;
    QString line2;
    ZVLinkLock lock = ZVLinkLock::none;
    QString lockTip;
    QString compact; ///< one short line for tight layouts

    [[nodiscard]] bool hasLines() const { return !line1.isEmpty() || !line2.isEmpty(); }

    /// The pill and the lines as one sentence.
    [[nodiscard]] QString full() const;

    /// Adds the note that audio is converted from `rate` Hz, when the status has nothing else to say.
    [[nodiscard]] ZVLinkStatusText withResample(std::optional<int> rate, ZVLinkRole role, ZVLang lang) const;

    /// Adds the note that recording is about to start, when the status has nothing else to say.
    [[nodiscard]] ZVLinkStatusText withRecWait(bool waiting, ZVLang lang) const;

    /// Gives a disk state the real place and time left of its warning.
    [[nodiscard]] ZVLinkStatusText withDisk(const std::optional<ZVDiskWarning>& warning, ZVLang lang) const;

    bool operator==(const ZVLinkStatusText&) const = default;
};

} // namespace zv
