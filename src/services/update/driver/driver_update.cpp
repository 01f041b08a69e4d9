#include "services/update/driver/driver_update.h"

#include "os/files.h"
#include "runtime/listeners.h"
#include "runtime/resources.h"
#include "runtime/scope_exit.h"
#include "services/update/driver/restart_mark.h"

#include <QFile>

namespace zv {
namespace {

using enum DriverStage;

/// How long after the installer was opened a receipt may still turn up, once it has quit.
constexpr double kLateReceiptSeconds = 20;

} // namespace

void DriverUpdate::setStage(DriverStage stage) {
    if (std::exchange(stage_, stage) != stage && onStage) onStage(stage);
}

void DriverUpdate::settle(const DriverOffer& offer, const QString& logLine, DriverStage stage) {
    settled_ = offer.build;
    env_.log(logLine);
    setStage(stage);
}

void DriverUpdate::offered(const std::optional<DriverOffer>& offer) {
    if (offer != offer_) {
        callOnce(cancelFetch_);
        offer_ = offer;
        if (stage_ != asking) setStage(idle);
    }
    tick();
}

void DriverUpdate::tick() {
    if (stage_ == verifying) return verifyDevice();
    if (stage_ == opened) return watchInstall();

    const bool busy = env_.busy();
    const bool mayAct = DriverRules::mayAct(busy, env_.transportRunning());
    if (stage_ == downloading && busy) {
        env_.log("драйвер: сессия — скачивание прервано");
        callOnce(cancelFetch_);
        return setStage(idle);
    }
    if (!offer_ || settled_ == offer_->build || !DriverRules::needed(offer_, env_.installed())) return;

    const DriverOffer offer = *offer_;
    if (stage_ == idle && !busy) {
        if (!verifiedFile(offer)) return download(offer);
        setStage(ready);
    }
    if (stage_ == ready && mayAct) ask(offer);
}

std::optional<std::filesystem::path> DriverUpdate::verifiedFile(const DriverOffer& offer) const {
    auto file = env_.folder / toPath(offer.fileName());
    if (!offer.package.matches(file)) return std::nullopt;
    return file;
}

void DriverUpdate::download(const DriverOffer& offer) {
    setStage(downloading);
    env_.log("драйвер: качаю комплект " + offer.label());
    cancelFetch_ = env_.fetch(offer.package.url, offer.package.length,
                              lifetime_.guard([this, offer](const Fetched& result) { downloaded(offer, result); }));
}

void DriverUpdate::downloaded(const DriverOffer& offer, const Fetched& result) {
    if (stage_ != downloading || offer_ != offer) return;
    cancelFetch_ = nullptr;
    if (const auto* error = std::get_if<QString>(&result))
        return settle(offer, "драйвер: не скачался — " + *error, idle);

    const auto& file = std::get<std::filesystem::path>(result);
    const ScopeExit removeTemporaryFile([&] { QFile::remove(fromPath(file)); });
    if (offer.package.matches(file)) return keepPackage(offer, file);
    settle(offer, "драйвер: скачанный комплект не совпал с лентой (sha256/длина) — отброшен", idle);
}

void DriverUpdate::keepPackage(const DriverOffer& offer, const std::filesystem::path& file) {
    const auto failed = [&](const QString& why) { settle(offer, "драйвер: не сохранить комплект — " + why, idle); };
    if (const auto error = os::createPrivateFolders(env_.folder)) return failed(fromUtf8(error.message()));

    const QString destination = fromPath(env_.folder / toPath(offer.fileName()));
    QFile::remove(destination);
    QFile package(fromPath(file));
    if (!package.rename(destination)) return failed(package.errorString()); // copies between volumes

    env_.log("драйвер: комплект " + offer.label() + " скачан и проверен");
    setStage(ready);
    tick();
}

void DriverUpdate::ask(const DriverOffer& offer) {
    setStage(asking);
    env_.ask(offer, env_.installed(),
             lifetime_.guard([this, offer](bool install) { install ? accepted(offer) : refused(offer); }));
}

void DriverUpdate::accepted(const DriverOffer& offer) {
    const auto file = DriverRules::mayAct(env_.busy(), env_.transportRunning()) ? verifiedFile(offer) : std::nullopt;
    if (!file) return settle(offer, "драйвер: занято — установка не открыта", declined);

    if (!env_.markRestart()) env_.log("драйвер: метка перезапуска не записана — звук заработает после перезагрузки");
    if (!env_.open(*file)) {
        env_.clearMark();
        return settle(offer, "драйвер: установщик не открылся", declined);
    }
    openedAt_ = env_.now();
    settle(offer, "драйвер: установщик открыт (" + offer.fileName() + "), после установки — перезапуск звука", opened);
}

void DriverUpdate::refused(const DriverOffer& offer) {
    if (!env_.busy()) return settle(offer, "драйвер: «Позже»", declined);
    env_.log("драйвер: сессия — спрошу после неё");
    setStage(ready);
}

void DriverUpdate::watchInstall() {
    if (!offer_) return;
    const auto answer = env_.restartResult();
    const bool installerRunning = env_.installerRunning();
    if (!answer && installerRunning) return;

    if (DriverRules::installed(*offer_, env_.receipt(), env_.installed(), openedAt_)) {
        installCompleted(answer == RestartMark::kRestarted);
    } else if (!installerRunning && env_.now() - openedAt_ >= kLateReceiptSeconds) {
        env_.clearMark();
        env_.log(QString("драйвер: установщик закрыт без установки (квитанции %1 номера %2 нет)")
                     .arg(DriverReceipt::pkgID)
                     .arg(offer_->build));
        setStage(declined);
    }
}

void DriverUpdate::installCompleted(bool audioRestarted) {
    restarted_ = audioRestarted;
    if (!audioRestarted) return finish(DriverOutcome::needsMacRestart, "звук не перезапускался — нужен перезапуск Mac");
    if (!env_.deviceLoaded) return finish(DriverOutcome::running, "звук перезапущен");

    env_.log("драйвер: " + offer_->version + " установлен, звук перезапущен — жду устройство Vantrell");
    verifyUntil_ = env_.now() + verifySeconds;
    setStage(verifying);
    verifyDevice();
}

void DriverUpdate::verifyDevice() {
    if (env_.deviceLoaded()) {
        finish(DriverOutcome::running, "звук перезапущен, устройство Vantrell есть");
    } else if (env_.now() >= verifyUntil_) {
        finish(DriverOutcome::needsMacRestart,
               "после перезапуска звука устройства Vantrell нет — нужен перезапуск Mac");
    }
}

void DriverUpdate::finish(DriverOutcome outcome, const QString& detail) {
    if (!offer_) return;
    outcome_ = outcome;
    outcome == DriverOutcome::running ? env_.clearPending() : env_.markPending();
    env_.log("драйвер: " + offer_->version + " установлен — " + detail);
    setStage(finished);
}

} // namespace zv
