// The synchroniser's surface, and the loop that decides when passes run.

#include "services/profile/sync/profile_sync.h"

#include <algorithm>

namespace zv {

ZVProfileSync::ZVProfileSync(std::shared_ptr<ZVProfileStore> store, ZVAccountSession& session,
                             std::shared_ptr<ZVProfileClient> client, ZVAccountClock& clock, LogLine log,
                             Schedule schedule)
    : store_(std::move(store)),
      session_(session),
      client_(std::move(client)),
      clock_(clock),
      log_(std::move(log)),
      schedule_(std::move(schedule)) {
    store_->onLocalChange = lifetime_.guard([this] {
        if (running_ && failures_ == 0) restartLoop(schedule_.debounce);
    });
    store_->ownerProbe = [this, alive = lifetime_.token()] { return alive.expired() ? std::nullopt : signedInId(); };
}

std::optional<ZVProfileRecord> ZVProfileSync::get(const QString& kind, const QString& id) const {
    return store_->get(kind, id);
}

std::vector<ZVProfileRecord> ZVProfileSync::list(const QString& kind) const {
    return store_->list(kind);
}

ZVProfileRecord ZVProfileSync::set(const QString& kind, const QString& id, const QByteArray& payload,
                                   ZVProfileApp app) {
    return store_->set(kind, id, payload, app);
}

void ZVProfileSync::deleteRecord(const QString& kind, const QString& id) {
    store_->deleteRecord(kind, id);
}

ZVProfileObservation ZVProfileSync::observe(const QString& kind, ProfileObserver observer) {
    return store_->observe(kind, std::move(observer));
}

std::optional<QString> ZVProfileSync::signedInId() const {
    const auto user = session_.user();
    return user ? std::optional(user->id) : std::nullopt;
}

bool ZVProfileSync::bindsNewAccount() const {
    const auto userId = signedInId();
    return userId && store_->accountID() != userId;
}

void ZVProfileSync::setState(const ZVProfileSyncState& next) {
    const QString previous = state.peek().name();
    if (state.set(next)) log_("профиль: состояние " + previous + " → " + next.name());
}

void ZVProfileSync::start() {
    running_ = true;
    restartLoop(0);
}

void ZVProfileSync::stop() {
    running_ = false;
    loop_.cancel();
}

void ZVProfileSync::retryNow() {
    failures_ = 0;
    retryAfter_ = 0;
    nextAttempt = std::nullopt;
    if (running_) restartLoop(0);
}

Task<> ZVProfileSync::syncNow() {
    for (;;) {
        if (!pass_) pass_ = tasks_.share(runPass());
        const PassEnd end = co_await *pass_;
        // A pass that its user has left did nothing for the one who is signed in now.
        if (end == PassEnd::settled || !signedInId()) co_return;
    }
}

Task<> ZVProfileSync::uploadAll() {
    store_->markAllDirty();
    try {
        store_->save();
    } catch (const ZVProfileError&) {
        // The queue is in memory, and that is where the pass reads it.
    }
    co_await syncNow();
}

Task<double> ZVProfileSync::step() {
    co_await syncNow();
    co_return retryDelay();
}

void ZVProfileSync::restartLoop(double firstSeconds) {
    loop_.cancel();
    loop_ = tasks_.start(runLoop(firstSeconds));
}

Task<> ZVProfileSync::runLoop(double firstSeconds) {
    if (firstSeconds > 0) co_await clock_.sleep(firstSeconds);
    while (!taskIsCancelled()) co_await clock_.sleep(co_await step());
}

double ZVProfileSync::retryDelay() const {
    if (failures_ == 0) return schedule_.idleInterval;
    const std::vector<double>& backoff = schedule_.backoff;
    const double pause = backoff.empty() ? schedule_.idleInterval : backoff[std::min(failures_, backoff.size()) - 1];
    return std::max(pause, retryAfter_);
}

} // namespace zv
