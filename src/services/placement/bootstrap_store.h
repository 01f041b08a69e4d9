#pragma once

#include "runtime/task.h"
#include "runtime/text.h"
#include "services/placement/bootstrap.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace zv {

/// Keeps the signed node list on disk and brings it up to date. Every list that it hands out has just
/// been verified, and has been taught to `ZVNet`. `now` is in seconds since 1970.
class BootstrapStore {
public:
    /// Gives the body, or nothing for any problem.
    using Fetch = std::function<Task<std::optional<QByteArray>>(QUrl)>;

    /// A list that expires within this many seconds earns a note in the log.
    static constexpr std::int64_t staleWarnBefore = 1209600;

    [[nodiscard]] static std::filesystem::path defaultCache();
    static Task<std::optional<QByteArray>> httpFetch(QUrl url);
    [[nodiscard]] static std::optional<QString> staleNote(const std::optional<BootstrapList>& list, double now);

    /// Without a log, lines go to standard error.
    BootstrapStore(std::vector<os::Key> keys, std::filesystem::path cacheFile, std::vector<QUrl> endpoints,
                   LogLine log = {});

    /// Without a trusted key the store is switched off.
    [[nodiscard]] bool enabled() const { return !keys_.empty(); }

    /// The cached list, for up to `Bootstrap::cacheGrace` past its expiry.
    [[nodiscard]] std::optional<BootstrapList> cached(double now) const;

    /// The first acceptable list that an endpoint gives, else the cached one.
    Task<std::optional<BootstrapList>> refresh(double now, Fetch fetch = httpFetch) const;

private:
    Task<std::optional<BootstrapList>> poll(double now, Fetch fetch) const;
    [[nodiscard]] std::optional<BootstrapList> storedList() const;
    [[nodiscard]] std::optional<BootstrapList> verified(const QByteArray& envelope, std::optional<double> now) const;

    std::vector<os::Key> keys_;
    std::filesystem::path cacheFile_;
    std::vector<QUrl> endpoints_;
    LogLine log_;
};

} // namespace zv
