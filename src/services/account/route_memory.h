#pragma once

#include "runtime/clock.h"

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace zv {

/// What the API route has learnt about each network, kept across launches: whether it is a Russian one,
/// and which endpoints failed on it. A file that cannot be read or written costs only that knowledge.
class RouteMemory {
public:
    struct Region {
        int ru = 0;
        double at = 0; ///< Seconds since 1970.
    };

    /// An endpoint counts as down on a network until a date.
    struct Verdict {
        QString net;
        QString ep;
        double until = 0; ///< Seconds since 1970.
        QString why;
    };

    RouteMemory(std::optional<std::filesystem::path> file, const Clock& clock);

    [[nodiscard]] std::optional<Region> region(const QString& net) const;
    void setRegion(const QString& net, int ru);

    /// Oldest first.
    [[nodiscard]] std::vector<Verdict> liveVerdicts(const QString& net) const;
    /// A shorter hold never shortens a longer one.
    void mark(const QString& net, const QString& ep, double holdSeconds, const QString& why);

private:
    struct Saved {
        std::map<QString, Region> regions;
        std::vector<Verdict> verdicts;
    };

    void load();
    void prune();
    void persist();

    std::optional<std::filesystem::path> file_;
    const Clock& clock_;
    Saved saved_;
};

} // namespace zv
