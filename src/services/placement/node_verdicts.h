#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <set>
#include <vector>

namespace zv {

/// Remembers for a day what went wrong with which relay node on which network. A plain value that its
/// owner loads and saves. Times are in seconds since 1970; the file counts from 2001.
struct NodeVerdicts {
    struct Entry {
        QString net;
        QString node;
        double at = 0;
        QString why;

        bool operator==(const Entry&) const = default;
    };

    static constexpr double ttl = 86400;
    /// Seconds of good behaviour after which an owner clears a verdict.
    static constexpr double clearAfter = 300;
    static constexpr const char* roomDeadWhy = "комната на узле умерла — переезд (R959)";
    /// How the verdicts of an earlier kind begin, which `purgeR284` removes.
    static constexpr const char* pairDownWhyPrefix = "пары нет ≥";

    [[nodiscard]] static std::filesystem::path defaultURL();
    /// A missing or damaged file gives an empty store.
    [[nodiscard]] static NodeVerdicts load(const std::filesystem::path& file, double now);
    [[nodiscard]] bool save(const std::filesystem::path& file) const;

    /// The nodes with a live verdict on that network.
    [[nodiscard]] std::set<QString> active(const QString& net, double now) const;
    [[nodiscard]] std::set<QString> roomDead(const QString& net, double now) const;
    /// Live or not.
    [[nodiscard]] std::optional<Entry> entry(const QString& net, const QString& node) const;

    void mark(const QString& net, const QString& node, const QString& why, double now);
    /// These two return whether they removed anything.
    bool clear(const QString& net, const QString& node);
    bool clearRoomDead(const QString& node);
    void prune(double now);
    /// Runs once for a store. Returns how many verdicts it removed.
    int purgeR284();

    bool operator==(const NodeVerdicts&) const = default;

    std::vector<Entry> items; ///< Oldest first.
    QString lastNet;          ///< Kept for the owner.
    std::optional<bool> r284 = true;
    int purged = 0; ///< By the last `purgeR284`; not stored.
};

} // namespace zv
