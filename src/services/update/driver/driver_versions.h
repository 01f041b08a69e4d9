#pragma once

/// Which driver is offered, which is installed, and the rules that compare them. Only builds are compared;
/// version texts are for people.

#include "services/update/installer/update_feed.h"

namespace zv {

/// The driver package that a feed item offers.
struct DriverOffer {
    std::int64_t build = 0;
    QString version;
    UpdatePackage package;

    /// None unless the item describes a whole package, under a name that is safe to store it as.
    [[nodiscard]] static std::optional<DriverOffer> from(const Json& item);

    [[nodiscard]] QString fileName() const;
    /// "2.1 (41)", for the log.
    [[nodiscard]] QString label() const { return version + " (" + QString::number(build) + ")"; }

    bool operator==(const DriverOffer&) const = default;
};

/// The driver that is on disk.
struct DriverInstalled {
    static constexpr const char* path = "/Library/Audio/Plug-Ins/HAL/ZOLVANE.driver";

    std::int64_t build = 0;
    QString version;

    [[nodiscard]] static std::optional<DriverInstalled> read(const std::filesystem::path& bundle = path);

    bool operator==(const DriverInstalled&) const = default;
};

/// The system's receipt of the driver package.
struct DriverReceipt {
    static constexpr const char* pkgID = "com.vantrell.pkg.driver";

    std::int64_t build = 0;
    double time = 0; ///< of the install, in seconds since 1970

    /// Asks the receipt tool, and blocks until it has ended.
    [[nodiscard]] static std::optional<DriverReceipt> read(const QString& tool = "/usr/sbin/pkgutil");
    [[nodiscard]] static std::optional<DriverReceipt> parse(const QByteArray& propertyList);

    bool operator==(const DriverReceipt&) const = default;
};

namespace DriverRules {

[[nodiscard]] bool needed(const std::optional<DriverOffer>& offer, const std::optional<DriverInstalled>& installed);
/// Whether the offered build has arrived, by a receipt from about `since` or later, or else by the disk.
[[nodiscard]] bool installed(const DriverOffer& offer, const std::optional<DriverReceipt>& receipt,
                             const std::optional<DriverInstalled>& disk, double since);
[[nodiscard]] constexpr bool mayAct(bool busy, bool transportRunning) {
    return !busy && !transportRunning;
}

} // namespace DriverRules

} // namespace zv
