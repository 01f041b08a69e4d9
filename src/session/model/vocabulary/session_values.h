#pragma once

/// The small values that travel in session events.

#include "base/notes/note_format.h"

#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace zv {

/// The producer's lyrics as the stage shows them.
struct Lyrics {
    QString section;   ///< the heading
    QStringList lines; ///< an empty one is a blank line
    std::optional<QString> note;

    /// The first line is the heading, and lines that begin with "!" make the note. None without a heading.
    [[nodiscard]] static std::optional<Lyrics> parse(const QString& text);

    bool operator==(const Lyrics&) const = default;
};

using NoteTabID = std::uint64_t;

struct NoteTab {
    NoteTabID id = 0;
    QString name;
    QString text;
    ZVNoteFormat format;

    bool operator==(const NoteTab&) const = default;
};

struct Notebook {
    std::vector<NoteTab> tabs;
    NoteTabID shown = 0;            ///< the tab that the producer shows to the performer; 0 for none
    bool producerTakesTabs = false; ///< whether the performer may add tabs

    /// Null when there is none.
    [[nodiscard]] const NoteTab* tab(NoteTabID id) const;
    [[nodiscard]] NoteTab* tab(NoteTabID id);

    bool operator==(const Notebook&) const = default;
};

struct BlackBoxStorage {
    std::int64_t bytes = 0;
    std::int64_t clearableBytes = 0; ///< of recordings that the producer has confirmed
    std::int64_t pendingTakes = 0;   ///< not confirmed yet

    bool operator==(const BlackBoxStorage&) const = default;
};

enum class BlackBoxLimit { automatic, gb10, gb20, gb50 };
inline constexpr std::array kAllBlackBoxLimits = {BlackBoxLimit::automatic, BlackBoxLimit::gb10, BlackBoxLimit::gb20,
                                                  BlackBoxLimit::gb50};

[[nodiscard]] QString rawValue(BlackBoxLimit limit);
[[nodiscard]] std::optional<BlackBoxLimit> blackBoxLimitNamed(const QString& rawValue);
/// As the engine takes it: negative for its automatic limit.
[[nodiscard]] double gb(BlackBoxLimit limit);

enum class Trouble { noMic, inputSilent, ioStalled, lowDisk, blackBoxError, blackBoxFull, bbSpace };
using Troubles = std::set<Trouble>;

inline constexpr std::array kAllTroubles = {Trouble::noMic,   Trouble::inputSilent,   Trouble::ioStalled,
                                            Trouble::lowDisk, Trouble::blackBoxError, Trouble::blackBoxFull,
                                            Trouble::bbSpace};
/// Those that mean that the disk runs short.
inline constexpr std::array kLowSpaceTroubles = {Trouble::lowDisk, Trouble::bbSpace};

[[nodiscard]] QString rawValue(Trouble trouble);
[[nodiscard]] std::optional<Trouble> troubleNamed(const QString& rawValue);

/// The producer's screen share.
struct RemoteShare {
    bool face = false; ///< the picture also carries a face region

    bool operator==(const RemoteShare&) const = default;
};

enum class LinkQuality { good, weak };

/// How the audio card's sample rate stands to the session's.
struct CardRate {
    enum class Kind { switching, unsupported, resampled, none };

    Kind kind = Kind::none;
    std::int64_t hertz = 0;

    [[nodiscard]] static CardRate switching(std::int64_t hertz) { return {Kind::switching, hertz}; }
    [[nodiscard]] static CardRate unsupported(std::int64_t hertz) { return {Kind::unsupported, hertz}; }
    [[nodiscard]] static CardRate resampled(std::int64_t hertz) { return {Kind::resampled, hertz}; }

    bool operator==(const CardRate&) const = default;
};

struct SealState {
    enum class Kind { secured, off, waiting, mismatch };

    Kind kind = Kind::off;
    int code = 0; ///< when secured: the four digits that both sides show

    [[nodiscard]] static SealState secured(int code) { return {Kind::secured, code}; }

    bool operator==(const SealState&) const = default;
};

} // namespace zv
