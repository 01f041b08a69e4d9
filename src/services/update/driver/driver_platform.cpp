#include "services/update/driver/driver_platform.h"

#include "os/files.h"
#include "os/folders.h"
#include "runtime/resources.h"

#include <QProcess>
#include <QUuid>

namespace zv {
namespace {

Task<DriverUpdate::Fetched> fetchToTemporaryFile(QString url, std::int64_t lengthBytes) {
    const QString name = "vantrell-driver-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".pkg";
    const std::filesystem::path file = os::folder(os::Folder::temporary) / toPath(name);
    try {
        const HttpSession session;
        const HttpResponse response =
            co_await session.download({.url = QUrl(url), .maxResponseBytes = lengthBytes}, file);
        if (response.status == 200) co_return file;
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        co_return "HTTP " + QString::number(response.status);
    } catch (const NetError& error) {
        co_return fromUtf8(error.what());
    }
}

} // namespace

std::filesystem::path DriverPlatform::defaultFolder() {
    return os::folder(os::Folder::data) / "Vantrell/Driver";
}

DriverUpdate::Cancel DriverPlatform::urlSessionFetch(const QString& url, std::int64_t lengthBytes,
                                                     std::function<void(DriverUpdate::Fetched)> completion) {
    const TaskHandle download = tasks_.start([url, lengthBytes, completion = std::move(completion)]() -> Task<> {
        completion(co_await fetchToTemporaryFile(url, lengthBytes));
    });
    return [download] { download.cancel(); };
}

bool DriverPlatform::openInInstaller(const std::filesystem::path& package) {
    return QProcess::startDetached(opener_, {fromPath(std::filesystem::absolute(package))}, {}, &installerPid_);
}

bool DriverPlatform::isInstallerRunning() const {
    if (installerPid_ <= 0) return false;
    // A process that has ended stays listed, as a zombie, until its parent asks for it.
    const auto status = os::readFile("/proc/" + std::to_string(installerPid_) + "/status");
    return status && status->find("State:\tZ") == std::string::npos;
}

} // namespace zv
