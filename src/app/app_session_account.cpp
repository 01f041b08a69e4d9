// The account hub: who is signed in, the sign-ins in progress, and the profile that follows the account.

#include "app/app_session.h"
#include "app/process/application_bus.h"

#include "base/language/language_store.h"
#include "base/log/app_log.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/app_info.h"
#include "runtime/resources.h"
#include "services/account/account_config.h"
#include "services/signin/google_sign_in.h"
#include "session/profile/artist_profile.h"
#include "ui/kit/signin/sign_in_strings.h"

#include <QProcess>

namespace zv {
namespace {

constexpr double kProfileUploadDelaySeconds = 1.0;

/// Lets the desktop hand the browser's return from a Google sign-in to this program, as it does our own links: by
/// the session bus, where the running program holds the entry's name, so that the code is on no command line.
void registerCallbackScheme(const QString& scheme) {
    const QString name = ApplicationBus::signInName(AppInfo::main().identifier().value_or("PerformerApp"));
    const QString entryName = name + ".desktop";
    const std::filesystem::path entry = os::folder(os::Folder::data) / "applications" / toPath(entryName);
    const QString text = QString("[Desktop Entry]\nType=Application\nName=Vantrell Doveda\nNoDisplay=true\n"
                                 "Exec=\"%1\" %u\nDBusActivatable=true\nMimeType=x-scheme-handler/%2;\n")
                             .arg(QString::fromStdString(os::executablePath().string()), scheme);
    std::error_code failed;
    std::filesystem::create_directories(entry.parent_path(), failed);
    if (failed || os::writeFileAtomically(entry, text.toStdString())) {
        ZVAppLog::line("вход: не записан обработчик ссылок входа через Google");
        return;
    }
    // Arguments go to the tool as they are; no shell reads them.
    QProcess::startDetached("xdg-mime", {"default", entryName, "x-scheme-handler/" + scheme});
}

} // namespace

void AppSession::setUpAccount() {
    account = ZVAccountHub::live(
        ZVAppKind::artist, [] { return accountLocaleOf(ZVLanguageStore::shared().language()); }, log);
    if (const auto google = ZVGoogleConfig::fromProfile(*ServiceProfile::current()))
        registerCallbackScheme(google->scheme);

    ZVProfileSettingsLink& link =
        account->attachProfile(ZVAppKind::artist, ArtistProfile::items([this] { return model(); }, prefs), nullptr,
                               nullptr, kProfileUploadDelaySeconds, ZVAccountConfig::route());
    profileHook_ = link.changeHook();
    settingsState.account = account;
    // The account tab shows how the session's link is protected, and the code that both sides compare.
    account->securityProvider = [this]() -> std::optional<ZVAccountHub::Security> {
        const std::shared_ptr<SessionModel> current = model();
        // A key that does not match is told even while the link is down.
        if (!current || !(current->linked() || current->keyMismatch())) return std::nullopt;
        return ZVAccountHub::Security{
            .secured = current->keySecured(), .code = current->verifyCode(), .peer = current->producerName()};
    };
    prefs.onProfileChange = profileHook_;
    devStats = [hub = account] {
        const auto user = hub->session().user();
        return user && user->isDeveloper();
    };
}

bool AppSession::takeAccountLink(const QString& link) {
    return account->handleCallback(link);
}

} // namespace zv
