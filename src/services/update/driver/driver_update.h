#pragma once

#include "runtime/event_loop.h"
#include "services/update/driver/driver_versions.h"

#include <variant>

namespace zv {

enum class DriverStage { idle, downloading, ready, asking, opened, verifying, finished, declined };
enum class DriverOutcome { running, needsMacRestart };

/// Brings the virtual audio driver up to the build that the current release requires: downloads and verifies
/// its package, asks when the moment allows, opens the system's installer and watches the result.
/// Driven by `offered` and `tick`, on the main thread. The application does not attach one.
class DriverUpdate {
public:
    static constexpr double verifySeconds = 15;

    /// A temporary file that the receiver owns, or the description of an error.
    using Fetched = std::variant<std::filesystem::path, QString>;
    using Cancel = std::function<void()>;

    /// Everything that the flow needs of the world; driver_platform.h has most of it.
    struct Env {
        std::function<bool()> busy;
        std::function<bool()> transportRunning;
        std::function<std::optional<DriverInstalled>()> installed;
        std::filesystem::path folder; ///< for verified packages
        /// An answer longer than `lengthBytes` fails.
        std::function<Cancel(const QString& url, std::int64_t lengthBytes, std::function<void(Fetched)> completion)>
            fetch;
        std::function<void(const DriverOffer&, const std::optional<DriverInstalled>&,
                           std::function<void(bool install)>)>
            ask;
        std::function<bool(const std::filesystem::path&)> open;
        LogLine log;
        std::function<bool()> markRestart;
        std::function<std::optional<QString>()> restartResult;
        std::function<void()> clearMark;
        std::function<bool()> installerRunning;
        std::function<double()> now;
        std::function<std::optional<DriverReceipt>()> receipt;
        std::function<bool()> deviceLoaded; ///< may be empty, which skips the device check
        std::function<void()> markPending;
        std::function<void()> clearPending;
    };

    explicit DriverUpdate(Env env) : env_(std::move(env)) {}

    std::function<void(DriverStage)> onStage;

    [[nodiscard]] DriverStage stage() const { return stage_; }
    [[nodiscard]] const std::optional<DriverOffer>& offer() const { return offer_; }
    /// Whether the package reported that it restarted the audio system.
    [[nodiscard]] std::optional<bool> restarted() const { return restarted_; }
    [[nodiscard]] std::optional<DriverOutcome> outcome() const { return outcome_; }

    void offered(const std::optional<DriverOffer>& offer);
    void tick();

    /// The stored package of `offer`, if it is intact.
    [[nodiscard]] std::optional<std::filesystem::path> verifiedFile(const DriverOffer& offer) const;

private:
    void setStage(DriverStage stage);
    void download(const DriverOffer& offer);
    void downloaded(const DriverOffer& offer, const Fetched& result);
    void keepPackage(const DriverOffer& offer, const std::filesystem::path& file);
    void settle(const DriverOffer& offer, const QString& logLine, DriverStage stage);
    void ask(const DriverOffer& offer);
    void accepted(const DriverOffer& offer);
    void refused(const DriverOffer& offer);
    void watchInstall();
    void installCompleted(bool audioRestarted);
    void verifyDevice();
    void finish(DriverOutcome outcome, const QString& detail);

    Env env_;
    DriverStage stage_ = DriverStage::idle;
    std::optional<DriverOffer> offer_;
    std::optional<bool> restarted_;
    std::optional<DriverOutcome> outcome_;
    double openedAt_ = 0;
    double verifyUntil_ = 0;
    Cancel cancelFetch_;
    std::optional<std::int64_t> settled_; ///< the build about which nothing more is done
    Lifetime lifetime_;
};

} // namespace zv
