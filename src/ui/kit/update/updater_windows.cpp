#include "ui/kit/update/updater_windows.h"

#include "base/language/kit_catalog.h"
#include "base/language/language_store.h"

#include <QApplication>
#include <QWindow>

namespace zv {
namespace {

LiveText text(const char* name, Placeholders values = {}) {
    return [key = QString("updater.") + name, values] {
        return ZVKitCatalog::text(key, ZVLanguageStore::shared().language(), values);
    };
}

const char* explanationOf(const UpdateError& error) {
    switch (error.code()) {
    case UpdateError::Code::sessionInProgress: return "failedSession";
    case UpdateError::Code::network: return "failedNetwork";
    case UpdateError::Code::disk: return "failedDisk";
    default: return "failedUnsound";
    }
}

UpdatePrompt message(LiveText title, LiveText detail, const Action& acknowledge) {
    return {.title = std::move(title),
            .detail = std::move(detail),
            .primary = {{text("ok"), acknowledge}},
            .close = acknowledge};
}

UpdatePrompt cancellableWork(LiveText title, const Action& cancel) {
    return {.title = std::move(title), .working = true, .secondary = {{text("cancel"), cancel}}, .close = cancel};
}

UpdatePrompt installOrLater(LiveText title, LiveText detail, LiveText installTitle, const UpdateReply& reply) {
    const Action later = [reply] { reply(UpdateChoice::dismiss); };
    return {.title = std::move(title),
            .detail = std::move(detail),
            .primary = {{std::move(installTitle), [reply] { reply(UpdateChoice::install); }}},
            .secondary = {{text("later"), later}},
            .close = later};
}

void setUpAsDialog(UpdatePromptView& view) {
    view.setWindowFlag(Qt::Dialog);
    view.setAttribute(Qt::WA_QuitOnClose, false);
    view.onAnswered = [&view] { view.hide(); };
    observe(&view, [&view] { view.setWindowTitle(text("window")()); });
}

/// A dialog stays above the window that it is transient for, and above no other application's.
void bringToFront(QWidget& dialog) {
    if (const QWidget* active = QApplication::activeWindow(); active && active != &dialog) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(active->windowHandle());
    }
    settle();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

} // namespace

UpdaterWindows::UpdaterWindows() {
    setUpAsDialog(window_);
    setUpAsDialog(notice_);
    notice_.setWindowModality(Qt::ApplicationModal);
}

void UpdaterWindows::show(UpdatePrompt prompt) {
    window_.prompt = std::move(prompt);
    window_.fraction = std::nullopt;
    window_.notes = QString();
    if (!window_.isVisible()) bringToFront(window_);
}

void UpdaterWindows::askPermission(std::function<void(bool)> reply) {
    const Action no = [reply] { reply(false); };
    show({.title = text("permission"),
          .primary = {{text("allow"), [reply] { reply(true); }}},
          .secondary = {{text("refuse"), no}},
          .close = no});
}

void UpdaterWindows::showUserInitiatedCheck(Action cancel) {
    show(cancellableWork(text("checking"), cancel));
}

void UpdaterWindows::showUpdateFound(const UpdateItem& item, FoundUpdateState, UpdateReply reply) {
    const LiveText title = text("found", {{"version", item.displayVersion}});
    if (item.informationOnly())
        return show(message(title, text("foundElsewhere"), [reply] { reply(UpdateChoice::dismiss); }));
    show(installOrLater(title, text("foundDetail"), text("download"), reply));
}

void UpdaterWindows::showReleaseNotes(const QString& notes) {
    window_.notes = notes;
}

void UpdaterWindows::showReleaseNotesFailed(const UpdateError&) {
    window_.notes = text("notesFailed")();
}

void UpdaterWindows::showUpdateNotFound(const UpdateError&, Action acknowledge) {
    show(message(text("current"), text("currentDetail"), acknowledge));
}

void UpdaterWindows::showUpdaterError(const UpdateError& error, Action acknowledge) {
    show(message(text("failed"), text(explanationOf(error)), acknowledge));
}

void UpdaterWindows::showDownloadStarted(Action cancel) {
    show(cancellableWork(text("downloading"), cancel));
}

void UpdaterWindows::showExpectedLength(std::uint64_t bytes) {
    expectedBytes_ = bytes;
    receivedBytes_ = 0;
}

void UpdaterWindows::showDataReceived(std::uint64_t bytes) {
    receivedBytes_ += bytes;
    if (expectedBytes_ == 0) return;
    window_.fraction = std::min(1.0, static_cast<double>(receivedBytes_) / static_cast<double>(expectedBytes_));
}

void UpdaterWindows::showExtractionStarted() {
    show({.title = text("extracting"), .working = true});
}

void UpdaterWindows::showExtractionProgress(double fraction) {
    window_.fraction = fraction;
}

void UpdaterWindows::showReadyToInstall(UpdateReply reply) {
    show(installOrLater(text("ready"), text("readyDetail"), text("relaunch"), reply));
}

void UpdaterWindows::showUpdateInFocus() {
    bringToFront(window_);
}

void UpdaterWindows::showInstalling(bool, Action) {
    show({.title = text("installing"), .working = true});
}

void UpdaterWindows::showInstalled(bool, Action acknowledge) {
    show(message(text("installed"), {}, acknowledge));
}

void UpdaterWindows::dismissInstallation() {
    window_.hide();
    window_.prompt = {};
}

void UpdaterWindows::lift() {
    if (window_.isVisible()) bringToFront(window_);
}

void UpdaterWindows::showNotice(const QString& message, const QString& button, Action closed) {
    notice_.prompt = {.title = message, .primary = {{button, closed}}, .close = closed};
    bringToFront(notice_);
}

} // namespace zv
