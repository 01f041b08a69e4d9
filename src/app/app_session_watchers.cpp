// Small services that run beside the session.

#include "app/app_session.h"
#include "os/folders.h"
#include "runtime/resources.h"
#include "ui/screens/session/header/artist_link_journal.h"

namespace zv {
namespace {

constexpr double kDiskPeriodSeconds = 5;

ZVDeviceBanner::Loc deviceBannerTexts(const L10n& t) {
    using Texts = ZVDeviceBanner::Texts;
    return {
        .lost =
            [t](const QString& lost, const QString& inUse) {
                return Texts{t(AK::au_ban_title, {{"dev", lost}}), t(AK::au_ban_using, {{"dev", inUse}}),
                             t(AK::au_ban_link)};
            },
        .back = [t](const QString& device) { return Texts{t(AK::au_ban_back, {{"dev", device}})}; },
    };
}

} // namespace

void AppSession::watchDisk() {
    zv::watchDisk(*model(), fromPath(os::folder(os::Folder::home)), [this] { return recordingFolderInUse(); });
    if (!diskTimer_.isActive())
        diskTimer_ = systemClock().every(kDiskPeriodSeconds, [this] { model()->refreshDisk(); });
}

void AppSession::watchVisibility() {
    const auto tellEngines = [this](bool visible) {
        for (const auto& backend : {engine.peek(), sound.peek()}) {
            if (backend) backend->setVisible(visible);
        }
    };
    idleToken_ = ZVIdleGovernor::shared().observe(tellEngines);
    tellEngines(ZVIdleGovernor::shared().visible());
}

void AppSession::watchDeviceLoss() {
    audio.onLostNotice =
        lifetime_.guard([this](const PerformerAudio::Uid& usedInstead) { showDeviceLoss(usedInstead); });
}

void AppSession::showDeviceLoss(const std::optional<QString>& usedInstead) {
    lossWait_.stop();
    if (simulatesCard()) return lostBanner.close();
    // While a take records, the engine stays on the device that went until the take ends, as the window's own banner
    // says meanwhile, and then starts again: the notice that another one is in use waits until it is.
    if (usedInstead && engineHoldsLostDevice()) {
        lossWait_ = Observation([this, usedInstead] {
            if (engineHoldsLostDevice()) return;
            untracked([&] {
                if (audio.lostNotice() == usedInstead) tellDeviceLoss(usedInstead);
            });
            lossWait_.stop();
        });
        return;
    }
    tellDeviceLoss(usedInstead);
}

bool AppSession::engineHoldsLostDevice() const {
    // Without an engine nothing holds it, as when a full disk kept one from starting, and the notice tells at once
    // which device the choice uses now; but a start on its way after a running engine stopped is the move itself.
    if (!audio.active()) return !audio.engineFailed() && audio.coreStarting();
    const std::optional<PerformerAudio::Banner> banner = audio.banner();
    using Kind = PerformerAudio::Banner::Kind;
    return banner && (banner->kind == Kind::lost || banner->kind == Kind::inputLost);
}

void AppSession::tellDeviceLoss(const std::optional<QString>& usedInstead) {
    lostBanner.notice(usedInstead, audio.lostDevice(), deviceBannerTexts(strings), lifetime_.guard([this] {
        settingsState.tab = ArtistSettingsTab::sound;
        settingsWindow.show();
    }),
                      lifetime_.guard([this] { audio.dismissLostNotice(); }));
}

void AppSession::startLinkJournal() {
    linkLog_.start([this] { return linkJournalEntry(); });
}

std::optional<ZVLinkLog::Entry> AppSession::linkJournalEntry() const {
    if (isIdle()) return std::nullopt;
    return ArtistLinkJournal::entry(*model(), strings, link() ? link()->nodeLabel() : QString());
}

} // namespace zv
