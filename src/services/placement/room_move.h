#pragma once

#include "services/placement/bootstrap.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

/// When a session whose room has died moves to its reserve room, and which node hosts that room.
namespace zv::RoomMove {

/// Seconds for which a loss is waited out before anything is done about it.
constexpr double quietWait = 6;
/// The least number of seconds between the starts of two surveys during a loss.
constexpr double surveyEvery = 3;
/// The least number of seconds between two attempts to set up a reserve room.
constexpr double reserveRetry = 60;

struct Loss {
    double since = 0;
    bool final = false; ///< The room is known to be gone.

    bool operator==(const Loss&) const = default;
};

/// Which of the two hubs answered the last survey.
struct Probe {
    bool oldAlive = false;
    bool reserveAlive = false;

    bool operator==(const Probe&) const = default;
};

enum class Decision { wait, survey, move };

[[nodiscard]] Decision decide(double now, std::optional<Loss> loss, bool hasReserve, std::optional<Probe> probe);

/// The best other node on the producer's side. `room` and `exclude` hold node names or hub URLs;
/// `alive`, when given, holds the hubs that answered.
[[nodiscard]] std::optional<BootstrapNode> reserve(std::optional<bool> producerRU, const std::optional<QString>& room,
                                                   const std::optional<BootstrapList>& list,
                                                   const std::set<QString>& exclude,
                                                   const std::optional<std::set<QString>>& alive);

} // namespace zv::RoomMove

/// The command-line switch for live rooms, contacts and calls.
namespace zv::RoomsLiveMode {

constexpr const char* offKey = "--no-rooms-live";
/// Accepted, and changes nothing.
constexpr const char* legacyOnKey = "--rooms-live";

[[nodiscard]] bool enabled(const QStringList& arguments);

} // namespace zv::RoomsLiveMode
