#include "services/update/installer/self_updater.h"

#include "runtime/background.h"
#include "runtime/scope_exit.h"

namespace zv {
namespace {

constexpr std::int64_t kLargestFeedBytes = 1 << 20;

HttpRequest requestFor(const QString& url, std::int64_t largestBytes) {
    // Longer than the owner waits before it calls a check stalled.
    constexpr double kPatienceSeconds = 90;
    return {.url = QUrl(url), .timeoutSeconds = kPatienceSeconds, .maxResponseBytes = largestBytes};
}

/// The body of a good answer; every other outcome as an `UpdateError`.
Task<QByteArray> bodyOf(Task<HttpResponse> transfer) {
    try {
        const HttpResponse response = co_await transfer;
        if (response.isSuccess()) co_return response.body;
        throw UpdateError(UpdateError::Code::network, "HTTP " + QString::number(response.status));
    } catch (const NetError& error) {
        throw UpdateError(UpdateError::Code::network, fromUtf8(error.what()));
    }
}

UpdateReply replyTo(Promise<UpdateChoice> answer) {
    return [answer](UpdateChoice choice) { answer.resolve(choice); };
}

} // namespace

SelfUpdater::SelfUpdater(Host host, UpdateFeedSource feed, UpdateUserDriver& driver, SelfUpdaterDelegate& delegate)
    : host_(std::move(host)), feed_(std::move(feed)), driver_(driver), delegate_(delegate) {}

void SelfUpdater::start(double checkIntervalSeconds) {
    installation_ = Installation::of(host_.program);
    if (!installation_)
        throw UpdateError(UpdateError::Code::notInstalled, "The program does not run from a per-user install.");
    installation_->removeLeftovers();
    if (!automaticChecks_) driver_.askPermission(lifetime_.guard([this](bool on) { setAutomaticChecks(on); }));
    schedule_ = host_.clock.every(checkIntervalSeconds, [this] {
        if (automaticChecks()) checkInBackground();
    });
}

void SelfUpdater::checkForUpdates() {
    if (cycleInProgress_) return driver_.showUpdateInFocus();
    beginCycle(UpdateCheckKind::userInitiated);
}

void SelfUpdater::checkInBackground() {
    beginCycle(UpdateCheckKind::background);
}

void SelfUpdater::beginCycle(UpdateCheckKind kind) {
    if (!canCheck()) return;
    cycleInProgress_ = true;
    cycle_ = tasks_.start(runCycle(kind));
}

std::function<void()> SelfUpdater::cancellation() const {
    return [cycle = cycle_] { cycle.cancel(); };
}

Task<> SelfUpdater::runCycle(UpdateCheckKind kind) {
    std::optional<UpdateError> error;
    try {
        delegate_.mayCheck(kind);
        co_await findAndInstall(kind);
    } catch (const Cancelled&) {
        error.emplace(UpdateError::Code::cancelled, "The update was cancelled.");
    } catch (const UpdateError& failure) {
        error = failure;
    }
    if (error && error->code() != UpdateError::Code::cancelled) co_await showFailure(*error);
    driver_.dismissInstallation();
    cycleInProgress_ = false;
    delegate_.cycleFinished(kind, error);
}

Task<> SelfUpdater::showFailure(UpdateError error) {
    delegate_.aborted(error);
    const Promise<> seen;
    const auto acknowledge = [seen] { seen.resolve(); };
    if (error.code() == UpdateError::Code::noUpdate) {
        driver_.showUpdateNotFound(error, acknowledge);
    } else {
        driver_.showUpdaterError(error, acknowledge);
    }
    try {
        co_await seen;
    } catch (const Cancelled&) {
        // Whoever gives up the check has closed its window too.
    }
}

Task<> SelfUpdater::findAndInstall(UpdateCheckKind kind) {
    if (kind == UpdateCheckKind::userInitiated) driver_.showUserInitiatedCheck(cancellation());
    const UpdateItem item = co_await findUpdate();
    if (co_await offer(item, kind) != UpdateChoice::install || item.informationOnly()) co_return;
    if (item.build() != installation_->currentBuild()) co_await downloadAndStage(item);
    co_await holdUntilInstalled(item.build());
}

Task<UpdateItem> SelfUpdater::findUpdate() {
    const QByteArray signedFeed = co_await bodyOf(host_.http.data(requestFor(feed_.url, kLargestFeedBytes)));
    const UpdateFeed feed = openUpdateFeed(signedFeed, feed_.publicKey);
    // A feed signed once stays signed: whoever stands between may hand back an older one, which hides newer releases.
    if (feed.published < installation_->newestFeed())
        throw UpdateError(UpdateError::Code::badFeed, "The update feed is older than one that was already read.");
    installation_->noteFeed(feed.published);
    delegate_.feedLoaded(feed.items);
    auto best = bestUpdate(feed.items, installation_->runningBuild(), delegate_.allowedChannels());
    if (!best) throw UpdateError(UpdateError::Code::noUpdate, "There is no newer version.");
    co_return std::move(*best);
}

Task<UpdateChoice> SelfUpdater::offer(UpdateItem item, UpdateCheckKind kind) {
    const Promise<UpdateChoice> answer;
    const FoundUpdateState state{.userInitiated = kind == UpdateCheckKind::userInitiated,
                                 .alreadyInstalling = item.build() == installation_->currentBuild()};
    driver_.showUpdateFound(item, state, replyTo(answer));
    if (const auto notes = jsonText(item.properties, "notes")) {
        driver_.showReleaseNotes(*notes);
    } else if (item.properties.contains("notes")) {
        driver_.showReleaseNotesFailed(UpdateError(UpdateError::Code::badFeed, "The release notes are not a text."));
    }
    co_return co_await answer;
}

Task<> SelfUpdater::downloadAndStage(UpdateItem item) {
    // Both are positive, and below 2^63.
    installation_->checkRoom(static_cast<std::uint64_t>(item.package->length) +
                             static_cast<std::uint64_t>(item.package->unpackedLength));
    const std::filesystem::path folder = installation_->makeWorkFolder();
    const ScopeExit removeFolder([&folder] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    const std::filesystem::path file = folder / "package";

    driver_.showDownloadStarted(cancellation());
    driver_.showExpectedLength(static_cast<std::uint64_t>(item.package->length));
    const auto received = [this, before = std::int64_t{0}](std::int64_t total, std::int64_t) mutable {
        driver_.showDataReceived(static_cast<std::uint64_t>(total - std::exchange(before, total)));
    };
    co_await bodyOf(
        host_.http.download(requestFor(item.package->url, item.package->length), file, {.onReceived = received}));
    if (!co_await inBackground([package = *item.package, file] { return package.matches(file); })) {
        throw UpdateError(UpdateError::Code::badPackage, "The download does not match the update feed.");
    }

    driver_.showExtractionStarted();
    const Mailbox mailbox;
    const auto progress = [this, sender = mailbox.sender()](double fraction) {
        sender.post([this, fraction] { driver_.showExtractionProgress(fraction); });
    };
    co_await uncancellable(inBackground([installation = *installation_, file, build = item.build(),
                                         unpacked = item.package->unpackedLength,
                                         progress] { installation.stage(file, build, unpacked, progress); }));
}

Task<> SelfUpdater::holdUntilInstalled(std::int64_t build) {
    waitingBuild_ = build;
    const Promise<UpdateChoice> answer;
    driver_.showReadyToInstall(lifetime_.guard([this, answer](UpdateChoice choice) {
        // At once, since the application may end before the cycle runs again.
        if (choice == UpdateChoice::skip && !answer.isSettled()) waitingBuild_.reset();
        answer.resolve(choice);
    }));
    if (co_await answer != UpdateChoice::install) co_return;

    relaunch_ = true;
    driver_.showInstalling(false, host_.quit);
    post(host_.quit);
    co_await Promise<>(); // the cycle ends with the application
}

std::optional<std::filesystem::path> SelfUpdater::installAtQuit() {
    tasks_.dropAll();
    const auto build = std::exchange(waitingBuild_, std::nullopt);
    if (!build) return std::nullopt;
    try {
        installation_->activate(*build);
    } catch (const UpdateError& error) {
        delegate_.aborted(error);
    }
    if (!relaunch_) return std::nullopt;
    return installation_->currentProgram();
}

} // namespace zv
