#include "services/update/app_updater.h"

#include "runtime/encoding.h"
#include "services/update/driver/driver_notice.h"

namespace zv {
namespace {

using Kind = UpdateStatus::Kind;

constexpr double kNoticeDelaySeconds = 2;

/// The item's own entries as "key=value", sorted.
QString describeDriverEntries(const Json& item) {
    QStringList entries;
    for (const auto& entry : item.items()) {
        if (!entry.key().starts_with(kDriverKeyPrefix)) continue;
        entries << fromUtf8(entry.key()) + "=" + jsonText(entry.value()).value_or(dumpJson(entry.value()));
    }
    entries.sort();
    return entries.join(' ');
}

/// Whether a cycle that had found an update ended without it for a reason that would stand at the next look: its
/// package could not be fetched, checked or unpacked. A session that cut the download defers it instead.
bool notFetched(const UpdateError& error) {
    return error.code() != UpdateError::Code::cancelled && error.code() != UpdateError::Code::sessionInProgress;
}

} // namespace

AppInfo AppUpdater::withFeed(AppInfo bundle, const std::filesystem::path& program, const QString& feedUrl,
                             const QByteArray& publicKey) {
    if (Installation::of(program)) {
        bundle.entries[UpdateFeedSource::kAddressEntry] = feedUrl;
        bundle.entries[UpdateFeedSource::kKeyEntry] = toBase64(publicKey);
    }
    return bundle;
}

AppUpdater::AppUpdater(Setup setup)
    : setup_(std::move(setup)),
      prefs_(UpdatePrefs::load(setup_.defaults)),
      status_(UpdateStatus::idle(lastCheck())),
      launch_{setup_.checkFeedAtLaunch},
      flow_(
          setup_.inSession, [this] { return prefs_->autoInstallActive(); }, std::bind_front(&AppUpdater::later, this)),
      driver_(setup_.windows, flow_, setup_.defaults, setup_.inSession) {
    reportDriverEvents();
}

void AppUpdater::reportDriverEvents() {
    driver_.onFound = [this](const QString& versionText) {
        foundInCycle_ = true;
        status_ = UpdateStatus::available(versionText, false);
    };
    driver_.onDownloadStarted = [this] {
        setup_.log("обновления: скачивание");
        if (onDownloadStarted) onDownloadStarted();
    };
    driver_.onReady = [this](const QString& version) {
        setup_.log("обновления: версия " + version + " скачана, встанет при выходе");
        status_ = UpdateStatus::available(statusIs(Kind::available) ? status_->version : version, true);
        // The user may look at the waiting update at once, not only from the next poll on.
        workOutCanCheck();
        if (onReadyToInstall) onReadyToInstall(version);
        changed();
    };
}

void AppUpdater::start() {
    const auto feed = UpdateFeedSource::from(setup_.bundle.entries);
    if (!feed || updater_) return;

    SelfUpdaterDelegate& delegate = *this;
    updater_ = std::make_unique<SelfUpdater>(setup_.host, *feed, driver_, delegate);
    updater_->setAutomaticChecks(prefs_->autoCheck);
    try {
        updater_->start(UpdatePolicy::checkInterval);
    } catch (const UpdateError& error) {
        setup_.log("обновления: не запустились — " + error.description());
        updater_.reset();
        return;
    }
    timer_ = setup_.host.clock.every(UpdatePolicy::pollInterval, [this] { poll(); });
    later(UpdatePolicy::launchDelay, [this] { checkInBackground(); });
}

void AppUpdater::poll() {
    flow_.tick();
    driver_.hideForSession();
    if (driverUpdate) driverUpdate->tick();
    if (!updater_->cycleInProgress() && flow_.takeDeferredCheck()) checkInBackground();
    workOutCanCheck();
    watchCheck(flow_.isReady());
    changed();
}

void AppUpdater::workOutCanCheck() {
    canCheck_ = !busy() && (updater_->canCheck() || flow_.isReady());
}

void AppUpdater::checkInBackground() {
    if (!updater_->automaticChecks()) return;
    launch_.allows(busy()) ? updater_->checkInBackground() : flow_.deferCheck();
}

void AppUpdater::watchCheck(bool ready) {
    const bool running =
        !ready && !busy() && (statusIs(Kind::checking) || (statusIs(Kind::idle) && !updater_->canCheck()));
    const bool overdue = watch_.stalled(running, setup_.host.clock.uptime(), UpdatePolicy::checkCeiling);
    if (!running) stalled_ = false;
    if (!overdue || std::exchange(stalled_, true)) return;

    setup_.log(formatText("обновления: проверка не отвечает дольше %.0f с", UpdatePolicy::checkCeiling));
    if (statusIs(Kind::checking)) status_ = UpdateStatus::failed();
    driver_.abandonCheck();
}

void AppUpdater::checkNow() {
    if (!canCheck()) return;
    if (flow_.isReady()) {
        checkForUpdates();
        return changed();
    }
    status_ = UpdateStatus::checking();
    stalled_ = false;
    watch_.reset();
    changed();
    checkForUpdates();
}

void AppUpdater::checkForUpdates() {
    if (!updater_ || busy()) return;
    flow_.isReady() ? driver_.showReadyForUser() : updater_->checkForUpdates();
}

void AppUpdater::updateNow(std::function<void(UpdateNowState)> progress) {
    if (!updater_ || busy()) return progress(UpdateNowState::failed());

    const auto report = [log = setup_.log, progress = std::move(progress)](UpdateNowState state) {
        log("обновления: срочно — " + state.description());
        progress(state);
    };
    driver_.beginUrgent(report);
    if (flow_.isReady()) {
        report(UpdateNowState::installing());
        flow_.installNow();
    } else {
        report(UpdateNowState::checking());
        // The updater starts a check only when one can start now; while a cycle runs it lets this one be.
        updater_->checkInBackground();
    }
}

bool AppUpdater::prepareToQuit(bool inSession, std::function<void()> done) {
    if (inSession && flow_.isReady()) setup_.log("обновления: выход во время сессии — установка отложена");
    return flow_.prepareToQuit(inSession, std::move(done));
}

std::optional<std::filesystem::path> AppUpdater::installAtQuit() {
    timer_.cancel();
    return updater_ ? updater_->installAtQuit() : std::nullopt;
}

void AppUpdater::setChannel(UpdateChannel channel) {
    if (channel == prefs_->channel) return;
    prefs_.edit().channel = channel;
    if (statusIs(Kind::available)) status_ = UpdateStatus::idle(lastCheck());
    setup_.log("обновления: канал " + rawValue(channel));
    savePrefs();
}

void AppUpdater::setAutoCheck(bool on) {
    prefs_.edit().autoCheck = on;
    if (updater_) updater_->setAutomaticChecks(on);
    savePrefs();
}

void AppUpdater::setAutoInstall(bool on) {
    if (!prefs_->installEnabled()) return;
    prefs_.edit().autoInstall = on;
    savePrefs();
}

void AppUpdater::savePrefs() {
    prefs_->save(setup_.defaults);
    changed();
}

UpdateStatus AppUpdater::shownStatus() const {
    return UpdatePolicy::shown(status(), {.configured = updater_ != nullptr,
                                          .inSession = busy(),
                                          .canCheck = updater_ && updater_->canCheck(),
                                          .readyVersion = readyVersion(),
                                          .stalled = stalled_});
}

std::optional<QString> AppUpdater::readyVersion() const {
    if (!flow_.isReady()) return std::nullopt;
    if (statusIs(Kind::available)) return status_->version;
    return driver_.version().isEmpty() ? "?" : driver_.version();
}

std::optional<double> AppUpdater::lastCheck() const {
    return jsonNumber(setup_.defaults.value(lastCheckKey));
}

void AppUpdater::showUpdatedNoticeIfNeeded(std::function<QString(const QString&)> title, const QString& button) {
    const QString current = setup_.bundle.version().value_or("");
    if (!isConfigured() || current.isEmpty()) return;
    const auto announced = UpdatedNotice::check(current, setup_.defaults);
    if (!announced) return;

    setup_.log("обновления: приложение обновилось до " + *announced);
    later(kNoticeDelaySeconds, [this, title = std::move(title), button, current] {
        if (busy()) return; // it comes again at the next launch
        setup_.windows.showNotice(title(current), button, lifetime_.guard([this, current] {
            UpdatedNotice::acknowledge(current, setup_.defaults);
        }));
    });
}

QStringList AppUpdater::allowedChannels() const {
    return zv::allowedChannels(prefs_->channel);
}

void AppUpdater::mayCheck(UpdateCheckKind kind) {
    if (driver_.urgent() && !busy()) return;
    if (kind == UpdateCheckKind::background) {
        if (launch_.take(busy())) return;
        flow_.deferCheck();
    } else if (UpdatePolicy::mayCheck(busy())) {
        return;
    }
    throw UpdateError(UpdateError::Code::sessionInProgress, "A session is in progress.");
}

void AppUpdater::feedLoaded(const std::vector<UpdateItem>& items) {
    const Json item = items.empty() ? Json::object() : items.front().properties;
    const auto required = DriverNotice::required(item);
    const auto offer = DriverOffer::from(item);
    if (required) {
        setup_.log("обновления: выпуску нужен драйвер версии " + QString::number(*required));
        if (!offer && driverUpdate)
            setup_.log("обновления: комплект драйвера в ленте неполный: " + describeDriverEntries(item));
    }
    DriverNotice::store(required, setup_.defaults);
    if (driverUpdate) driverUpdate->offered(offer);
}

void AppUpdater::aborted(const UpdateError& error) {
    if (error.code() != UpdateError::Code::noUpdate) setup_.log("обновления: " + error.description());
}

void AppUpdater::cycleFinished(UpdateCheckKind, const std::optional<UpdateError>& error) {
    flow_.cycleFinished();
    driver_.cycleFinished();
    if (!error || error->code() == UpdateError::Code::noUpdate) {
        const double now = setup_.host.clock.now();
        setup_.defaults.set(lastCheckKey, now);
        if (!statusIs(Kind::available)) status_ = UpdateStatus::idle(now);
    } else if (statusIs(Kind::checking) || (foundInCycle_ && notFetched(*error))) {
        status_ = UpdateStatus::failed();
    }
    foundInCycle_ = false;
    workOutCanCheck();
    changed();
}

void AppUpdater::changed() const {
    if (onChange) onChange();
}

void AppUpdater::later(double seconds, std::function<void()> action) {
    std::erase_if(delayed_, [](const Timer& timer) { return !timer.isActive(); });
    delayed_.push_back(setup_.host.clock.after(seconds, std::move(action)));
}

} // namespace zv
