#include "base/language/language_store.h"
#include "support/views/gallery.h"
#include "ui/kit/update/updater_windows.h"

namespace zv {
namespace {

/// The update window's content after `step`.
QWidget* after(const std::function<void(UpdaterWindows&)>& step) {
    UpdaterWindows windows;
    step(windows);
    auto* view = new UpdatePromptView;
    view->prompt = windows.window().prompt();
    view->fraction = windows.window().fraction();
    view->notes = windows.window().notes();
    return view;
}

GALLERY_PAGE(Update, Windows) {
    ZVLanguageStore::shared().force(page.russian ? ZVLang::ru : ZVLang::en);
    const auto found = [&](UpdaterWindows& windows) {
        windows.showUpdateFound({.displayVersion = "1.10", .package = UpdatePackage()}, {}, {});
        windows.showReleaseNotes(page.text("The link recovers faster.\nNotes keep <b>markup</b> as typed.",
                                           "Связь восстанавливается быстрее.\nЗаметки не трогают <b>разметку</b>."));
    };
    const auto downloading = [](UpdaterWindows& windows) {
        windows.showDownloadStarted({});
        windows.showExpectedLength(100);
        windows.showDataReceived(42);
    };
    page.section("Checking",
                 {after([](auto& windows) { windows.showUserInitiatedCheck({}); }),
                  after([](auto& windows) { windows.showUpdaterError({UpdateError::Code::network, ""}, {}); })});
    page.section("Found", {after(found), after(downloading)});
    page.section("Ready", {after([](auto& windows) { windows.showReadyToInstall({}); }),
                           after([](auto& windows) { windows.showExtractionStarted(); })});
}

} // namespace
} // namespace zv
