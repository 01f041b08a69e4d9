#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace zv {

/// What the updates card shows.
struct UpdateStatus {
    enum class Kind { idle, available, checking, failed };

    Kind kind = Kind::idle;
    std::optional<double> lastCheck; ///< idle: when the last check completed, in seconds since 1970
    QString version;                 ///< available
    bool downloaded = false;         ///< available: ready to install

    [[nodiscard]] static UpdateStatus idle(std::optional<double> lastCheck) { return {.lastCheck = lastCheck}; }
    [[nodiscard]] static UpdateStatus available(QString version, bool downloaded) {
        return {.kind = Kind::available, .version = std::move(version), .downloaded = downloaded};
    }
    [[nodiscard]] static UpdateStatus checking() { return {.kind = Kind::checking}; }
    [[nodiscard]] static UpdateStatus failed() { return {.kind = Kind::failed}; }

    bool operator==(const UpdateStatus&) const = default;
};

/// The progress of an update that a join asked for urgently.
struct UpdateNowState {
    enum class Kind { checking, downloading, installing, failed };

    Kind kind = Kind::checking;
    std::optional<double> fraction; ///< downloading: 0 to 1, once the length is known

    [[nodiscard]] static UpdateNowState checking() { return {Kind::checking}; }
    [[nodiscard]] static UpdateNowState downloading(std::optional<double> fraction) {
        return {Kind::downloading, fraction};
    }
    [[nodiscard]] static UpdateNowState installing() { return {Kind::installing}; }
    [[nodiscard]] static UpdateNowState failed() { return {Kind::failed}; }

    /// For the log.
    [[nodiscard]] QString description() const;

    bool operator==(const UpdateNowState&) const = default;
};

/// Counts a download's bytes and thins the reports out to one for each whole percent.
class DownloadProgress {
public:
    explicit DownloadProgress(std::uint64_t expectedBytes = 0) : expected_(expectedBytes) {}

    /// None while the length is unknown.
    [[nodiscard]] std::optional<double> fraction() const;
    /// Whether there is something new to report.
    [[nodiscard]] bool add(std::uint64_t bytes);

private:
    std::uint64_t expected_;
    std::uint64_t received_ = 0;
    int lastPercent_ = -1;
};

} // namespace zv
