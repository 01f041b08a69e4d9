#include "services/update/driver/driver_versions.h"

#include "base/audio/property_list.h"
#include "os/files.h"
#include "runtime/numbers.h"
#include "services/update/driver/driver_notice.h"

#include <QProcess>
#include <QUrl>

namespace zv {
namespace {

QString driverEntry(const Json& item, std::string_view name) {
    return jsonText(item, std::string(kDriverKeyPrefix).append(name)).value_or("").trimmed();
}

/// The name comes from the feed, and whatever has it is replaced.
bool isPlainFileName(const QString& name) {
    return name != "." && name != ".." && !name.contains('/') && !name.contains(QChar::Null);
}

std::optional<std::int64_t> buildEntry(const Json& dictionary, std::string_view key) {
    return parseInteger(jsonText(dictionary, key).value_or(""));
}

} // namespace

std::optional<DriverOffer> DriverOffer::from(const Json& item) {
    const auto build = DriverNotice::required(item);
    const QString version = driverEntry(item, "driverVersion");
    const auto package = UpdatePackage::checked(driverEntry(item, "driverURL"),
                                                parseInteger(driverEntry(item, "driverLength")).value_or(0),
                                                driverEntry(item, "driverSHA256"));
    if (!build || version.isEmpty() || !package) return std::nullopt;

    DriverOffer offer{*build, version, *package};
    if (!isPlainFileName(offer.fileName())) return std::nullopt;
    return offer;
}

QString DriverOffer::fileName() const {
    const QStringList components = QUrl(package.url).path(QUrl::FullyEncoded).split('/', Qt::SkipEmptyParts);
    if (!components.isEmpty()) return QUrl::fromPercentEncoding(components.last().toLatin1());
    return "Vantrell-Driver-" + version + "-" + QString::number(build) + ".pkg";
}

std::optional<DriverInstalled> DriverInstalled::read(const std::filesystem::path& bundle) {
    const auto bytes = os::readFile(bundle / "Contents/Info.plist").value_or("");
    const Json info = parsePropertyList(QByteArray::fromStdString(bytes)).value_or(Json());
    const auto identifier = jsonText(info, "CFBundleIdentifier");
    const auto build = buildEntry(info, "CFBundleVersion");
    if (!build || (identifier != "com.vantrell.zolvane.driver" && identifier != "com.tarnquill.zolvane.driver"))
        return std::nullopt;
    return DriverInstalled{*build, jsonText(info, "CFBundleShortVersionString").value_or("?")};
}

std::optional<DriverReceipt> DriverReceipt::read(const QString& tool) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, {"--pkg-info-plist", pkgID});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return parse(process.readAllStandardOutput());
}

std::optional<DriverReceipt> DriverReceipt::parse(const QByteArray& propertyList) {
    const Json receipt = parsePropertyList(propertyList).value_or(Json());
    const auto build = buildEntry(receipt, "pkg-version");
    const auto time = jsonNumber(receipt, "install-time");
    if (jsonText(receipt, "pkgid").value_or(pkgID) != pkgID || !build || !time) return std::nullopt;
    return DriverReceipt{*build, *time};
}

bool DriverRules::needed(const std::optional<DriverOffer>& offer, const std::optional<DriverInstalled>& installed) {
    return offer && (installed ? installed->build : 0) < offer->build;
}

bool DriverRules::installed(const DriverOffer& offer, const std::optional<DriverReceipt>& receipt,
                            const std::optional<DriverInstalled>& disk, double since) {
    constexpr double kClockSlackSeconds = 5;
    if (receipt && receipt->build >= offer.build && receipt->time >= since - kClockSlackSeconds) return true;
    return !needed(offer, disk);
}

} // namespace zv
