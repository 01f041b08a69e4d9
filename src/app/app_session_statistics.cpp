// The developers' panel of connection statistics.

#include "app/app_session.h"
#include "base/status/installed_versions.h"
#include "runtime/app_info.h"
#include "ui/screens/session/header/artist_conn_stats.h"

namespace zv {
namespace {

constexpr const char* kReportTitle = "Doveda";

std::optional<QString> applicationLine(const AppInfo& info) {
    if (!info.version()) return std::nullopt;
    const QString build = info.build() ? " (" + *info.build() + ')' : QString();
    return QString(kReportTitle) + ' ' + *info.version() + build;
}

void addByteRates(ArtistConnStats::Extra& extra, ZVConnByteRate& meter) {
    if (!extra.engine || extra.engine->transport == 0) return meter.reset();
    if (const auto rates = meter.feed(extra.engine->rxBytes, extra.engine->txBytes, systemClock().uptime())) {
        extra.downKbps = rates->down;
        extra.upKbps = rates->up;
    }
}

/// What the running link adds: its engine's figures, the relay it goes through, and the video both ways.
void addLink(ArtistConnStats::Extra& extra, LinkBackend& link) {
    if (link.engine()) extra.engine = link.engine()->connStats();
    if (const QString node = link.nodeLabel(); !node.isEmpty()) extra.node = node;
    ArtistConnStats::addVideo(extra, link.video().stats());
}

/// The main screen runs no session: its model's "connecting" would name a link that nothing tries to make, so the
/// panel says what the window's header says, beside the application's own versions.
ZVConnStats noSession(const ArtistConnStats::Extra& extra, const QString& header) {
    ZVConnStats stats;
    stats.status = header;
    stats.app = extra.app;
    stats.driver = extra.driver;
    stats.au = extra.au;
    return stats;
}

} // namespace

void AppSession::watchDeveloper() {
    developerWatch_ = Observation([this] {
        const bool allowed = devStats();
        untracked([&] { connStats.update(allowed); });
    });
}

std::unique_ptr<ZVConnStatsPanel> AppSession::makeConnStatsPanel() {
    auto statistics = std::make_shared<ZVConnStatsModel>(kReportTitle, [this] { return connStatsSnapshot(); });
    return std::make_unique<ZVConnStatsPanel>(std::move(statistics), "Vantrell Doveda Connection Stats", defaults);
}

ZVConnStats AppSession::connStatsSnapshot() {
    if (!installedVersions_) installedVersions_ = {ZVInstalledVersions::driver(), ZVInstalledVersions::au()};
    ArtistConnStats::Extra extra{
        .app = applicationLine(AppInfo::main()),
        .driver = installedVersions_->driver,
        .au = installedVersions_->au,
    };
    if (const std::shared_ptr<LinkBackend>& running = link()) addLink(extra, *running);
    addByteRates(extra, connRate_);
    if (isIdle()) return noSession(extra, L10n(strings.lang())(RK::gj_idle_hdr));
    return ArtistConnStats::snapshot(*model(), extra, strings.lang());
}

} // namespace zv
