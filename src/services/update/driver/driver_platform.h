#pragma once

#include "runtime/net/http_session.h"
#include "services/update/driver/driver_update.h"

namespace zv {

/// The real operations for a `DriverUpdate::Env`. Destroying it ends its downloads. Main thread only.
class DriverPlatform {
public:
    /// `opener` hands a file to the program that the desktop has for it, and runs for as long as that does.
    explicit DriverPlatform(QString opener = "xdg-open") : opener_(std::move(opener)) {}

    [[nodiscard]] static std::filesystem::path defaultFolder();

    /// Downloads into a new temporary file, failing once the answer is longer than `lengthBytes`. A cancelled
    /// download never completes.
    DriverUpdate::Cancel urlSessionFetch(const QString& url, std::int64_t lengthBytes,
                                         std::function<void(DriverUpdate::Fetched)> completion);

    [[nodiscard]] bool openInInstaller(const std::filesystem::path& package);
    [[nodiscard]] bool isInstallerRunning() const;

private:
    QString opener_;
    qint64 installerPid_ = 0;
    TaskScope tasks_;
};

} // namespace zv
