#include "app/app_session.h"

#include "base/audio/fake_audio_devices.h"
#include "base/audio/system_audio_devices.h"
#include "base/language/language_store.h"
#include "base/status/net_path_watch.h"
#include "os/files.h"
#include "os/log_text.h"
#include "runtime/app_info.h"
#include "runtime/arguments.h"
#include "services/account/account_config.h"
#include "services/awdl/awdl_system_helper.h"
#include "session/audio/artist_setup.h"
#include "ui/screens/session/windows/window_arranger.h"

#include <unistd.h>

namespace zv {
namespace {

/// The daemon serves this application alone, so a copy under another identifier does without it.
std::shared_ptr<ZVAwdlGuard> makeAwdlGuard(UserDefaults& defaults) {
    if (AppInfo::main().identifier() != "com.vantrell.zolvane.performer")
        return std::make_shared<ZVAwdlGuard>(nullptr, nullptr, nullptr);
    return std::make_shared<ZVAwdlGuard>(std::make_shared<ZVAwdlSystemHelper>(ZVAwdlSystemHelper::App::artist),
                                         &defaults, NetServices::onWifi);
}

/// With the simulated card, it is the only device, and the one in use.
std::shared_ptr<ZVAudioDeviceSource> makeAudioDevices(const QStringList& arguments) {
    if (!arguments.contains("--sim-card")) return std::make_shared<ZVCoreAudioDevices>();
    const ZVAudioDevice card = EngineConfig::simulatedCard();
    return std::make_shared<ZVFakeAudioDevices>(AudioDevices{card}, card.uid, card.uid);
}

/// Has to run before `PerformerAudio` exists, which stores a choice of its own in `audioStore`.
UserDefaults& withSetupMigrated(UserDefaults& defaults, PerformerPrefs& prefs, UserDefaults& audioStore) {
    const bool hadAudio = defaults.data(PerformerAudio::defaultsKey) || defaults.text(EngineConfig::deviceDefaultsKey);
    ArtistSetup::migrate(prefs, hadAudio);
    return audioStore;
}

} // namespace

AppSession::AppSession(QStringList arguments, const QProcessEnvironment& environment, UserDefaults& store)
    : args(std::move(arguments)),
      defaults(store),
      strings(L10n::live(ZVLanguageStore::shared())),
      audioDevices(makeAudioDevices(args)),
      prefs(&defaults),
      audio(audioDevices, withSetupMigrated(defaults, prefs, simulatesCard() ? simulatedAudioChoice : defaults),
            simulatesCard() ? EngineConfig::simulatedCard().uid : value("--device"), value("--in-device")),
      tone(audioDevices),
      awdl(makeAwdlGuard(defaults)),
      bootstrap(Bootstrap::keys(Bootstrap::trustedKeys()), BootstrapStore::defaultCache(), Bootstrap::endpoints()),
      guestRoom(makeGuestRoom(store)),
      guest(guestRoom, log),
      settingsState(&prefs) {
    setUpModelDefaults();
    setUpLanguage(environment);
    setUpAudio();
    setUpAccount();
    setupSettings();
    chooseFirstBackend(environment);
    watchVisibility();
    // Once there is a model, which the profile's items read.
    account->start();
    watchDeveloper();
    setUpGuest();
    trustRoomHosts();
    setUpRoomsLive();
    setUpContacts();
    if (!engine()) startSound();
    setUpIdle();
    openJoinArgument();
}

AppSession::~AppSession() = default;

void AppSession::log(const QString& text) {
    static_cast<void>(os::writeAll(STDERR_FILENO, "ZOLVANE: " + os::loggable(text.toStdString()) + '\n'));
}

std::optional<QString> AppSession::value(const QString& option) const {
    return optionValue(args, option);
}

void AppSession::bringToFront() {
    if (mainWindow) zv::bringToFront(mainWindow);
}

void AppSession::willTerminate() {
    account->flushProfile();
    tone.stop();
    // A hub session stays for the resume record; every other one says goodbye.
    if (!link() || link()->roomBye) model()->leave();
    // Stopping closes the blackbox's files, and gives the card its own rate back.
    for (const auto& backend : {engine(), sound()}) {
        if (backend) backend->stop(true);
    }
    // An engine that a launch still under way brings up would run on through the exit, its card and recording open
    // and its producer never told goodbye, since no loop will hand it over: it is stopped as it comes up.
    for (const auto& backend : {engine(), sound()}) {
        if (backend && !backend->abandonLaunch(kLaunchPatience)) {
            log(QString("quit: the engine's start had not ended after %1 s; it stops its engine as it ends")
                    .arg(std::chrono::duration<double>(kLaunchPatience).count()));
        }
    }
    awdl->quit();
}

void AppSession::setUpModelDefaults() {
    SessionModel::defaultNetUp = [path = std::make_shared<ZVNetPathWatch>()] { return path->up(); };
    SessionModel::journalSink = log;
}

void AppSession::setUpLanguage(const QProcessEnvironment& environment) {
    ZVLanguageStore& store = ZVLanguageStore::shared();
    store.force(langFromRawValue(environment.value("PERFORMER_LANG")));
    store.choose(prefs.language());
    prefs.onLanguage = [&store](std::optional<ZVLang> chosen) { store.choose(chosen); };
}

void AppSession::setUpAudio() {
    audio.enableApplyFeedback(true);
    // The simulated card is the program's own, so its name is written in the interface's language.
    const auto card = std::dynamic_pointer_cast<ZVFakeAudioDevices>(audioDevices);
    if (!simulatesCard() || !card) return;
    // The store outlives this session; its listener, which it keeps, names the card only while there is one.
    const auto name = [card = std::weak_ptr(card), t = strings] {
        const auto devices = card.lock();
        if (!devices) return;
        ZVAudioDevice device = EngineConfig::simulatedCard();
        device.name = t(SK::as_sim_card);
        devices->plug(device);
    };
    name();
    ZVLanguageStore::shared().addListener(name);
}

void AppSession::trustRoomHosts() {
    const std::optional<BootstrapList> cached = bootstrap.cached(systemClock().now());
    ZVAccountConfig::trustListedRoomHosts(cached ? cached->roomHosts() : QStringList());
    if (bootstrap.enabled()) tasks_.start(refreshRoomHosts());
}

Task<> AppSession::refreshRoomHosts() {
    const std::optional<BootstrapList> list = co_await bootstrap.refresh(systemClock().now());
    if (list) ZVAccountConfig::trustListedRoomHosts(list->roomHosts());
}

} // namespace zv
