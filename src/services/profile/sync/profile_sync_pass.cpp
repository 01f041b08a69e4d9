// One pass, from the check of the session to its outcome.

#include "runtime/numbers.h"
#include "runtime/scope_exit.h"
#include "services/profile/sync/profile_sync.h"

#include <algorithm>

namespace zv {
namespace {

using ErrorKind = ZVAccountError::Kind;
using Activity = ZVProfileSyncState::Kind;
using Failure = ZVProfileSyncError::Kind;

QString optionalText(const std::optional<QString>& value) {
    return value ? "Optional(" + *value + ')' : "nil";
}

std::optional<QString> secondsText(std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    const bool isWhole = *seconds == static_cast<double>(saturate<int>(*seconds));
    return isWhole ? formatText("%.1f", *seconds) : formatText("%g", *seconds);
}

/// The error with its values labelled, as the sync log and the rejected state give it.
QString labelledText(const ZVAccountError& error) {
    switch (error.kind) {
    case ErrorKind::rateLimited: return "rateLimited(retryAfter: " + optionalText(secondsText(error.retryAfter)) + ')';
    case ErrorKind::serverUnavailable: return QString("serverUnavailable(status: %1)").arg(error.status);
    case ErrorKind::unknown: {
        const auto code = error.code ? std::optional<QString>('"' + *error.code + '"') : std::nullopt;
        return QString("unknown(status: %1, code: %2)").arg(error.status).arg(optionalText(code));
    }
    default: return error.what();
    }
}

bool meansSessionEnded(ErrorKind kind) {
    return kind == ErrorKind::tokenInvalid || kind == ErrorKind::tokenExpired || kind == ErrorKind::sessionRevoked ||
           kind == ErrorKind::accountBlocked;
}

} // namespace

Task<ZVProfileSync::PassEnd> ZVProfileSync::runPass() {
    const ScopeExit ended([this] { pass_.reset(); });
    const auto userId = signedInId();
    if (!userId) {
        declinePass();
        co_return PassEnd::settled;
    }

    const auto duration = [this, start = clock_.uptime()] {
        return QString::number(saturate((clock_.uptime() - start) * 1000)) + " мс";
    };
    log_(QString("sync: start (настройки и пресеты, в очереди %1)").arg(store_->pendingCount()));
    setState({Activity::syncing});
    try {
        co_await synchronise(ProfileAccess(session_, *userId));
        completePass(*userId, duration());
    } catch (const ProfileAccess::UserLeft&) {
        log_("sync: отменён, " + duration());
        setState({Activity::idle});
        co_return PassEnd::userLeft;
    } catch (const ZVAccountError& error) {
        log_("sync: fail " + labelledText(error) + ", " + duration());
        classify(error);
    } catch (const std::exception&) {
        log_("sync: fail локальное хранилище, " + duration());
        log_("профиль: локальная запись не удалась");
        setState(ZVProfileSyncState::rejected("storage"));
    }
    co_return PassEnd::settled;
}

void ZVProfileSync::declinePass() {
    const bool expired = std::holds_alternative<ZVAccountSession::Expired>(session_.state());
    log_(expired ? "sync: не запущен — сессия кончилась" : "sync: не запущен — нет входа");
    setState(ZVProfileSyncState::failed(expired ? Failure::expired : Failure::signedOut));
}

Task<> ZVProfileSync::synchronise(ProfileAccess access) {
    refused_.reset();
    locked_ = 0;
    prepareSeal(access.userId());
    co_await enterAccount(access);
    co_await pull(access);
    sealAfterPull(access.userId());
    co_await push(access);
    if (const auto blobs = blobs_) co_await blobs->run(access, *store_, *client_);
    requeueCompletedSeals();
}

Task<> ZVProfileSync::enterAccount(ProfileAccess access) {
    const QString& userId = access.userId();
    if (store_->accountID() == userId) co_return store_->claimGuest(userId);

    store_->releaseForeign(userId);
    const auto isLive = [](const Entry& entry) { return !entry.record.deleted; };
    if (std::ranges::any_of(store_->file().entries, isLive)) {
        const ZVProfileStore::Records remote = co_await fetchAccount(access);
        store_->bindGuest(userId, remote, [this](const QString& kind) { return merges_.contains(kind); });
    } else {
        store_->setAccount(userId);
    }
    store_->restoreStash(userId);
}

void ZVProfileSync::completePass(const QString& userId, const QString& duration) {
    failures_ = 0;
    retryAfter_ = 0;
    nextAttempt = std::nullopt;
    lastSync = clock_.now();
    if (!refused_ && store_->pendingCount() == 0) store_->dropStash(userId);
    tooLargeCount = store_->tooLargeCount() + (blobs_ ? static_cast<int>(blobs_->tooLargeNow().size()) : 0);
    waitingForKey = seal_ && !seal_->key() && store_->file().sealRepull;

    const QString result = refused_ ? "fail: сервер не принял (" + *refused_ + ')' : "ok";
    log_("sync: " + result + ", " + duration + ", в очереди " + QString::number(store_->pendingCount()));
    setState(refused_ ? ZVProfileSyncState::rejected(*refused_) : ZVProfileSyncState{Activity::idle});
}

void ZVProfileSync::classify(const ZVAccountError& error) {
    if (meansSessionEnded(error.kind)) return setState(ZVProfileSyncState::failed(Failure::expired));
    if (error.kind == ErrorKind::notSignedIn) return setState(ZVProfileSyncState::failed(Failure::signedOut));

    ++failures_;
    retryAfter_ = std::clamp(error.retryAfter.value_or(0), 0.0, kLongestRetryAfterSeconds);
    nextAttempt = clock_.now() + retryDelay();
    setState(error.isTransient() ? ZVProfileSyncState{Activity::offline}
                                 : ZVProfileSyncState::rejected(labelledText(error)));
    log_(QString("профиль: пауза %1 с").arg(saturate(retryDelay())));
}

} // namespace zv
