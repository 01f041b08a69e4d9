#include "services/placement/bootstrap_store.h"

#include "os/files.h"
#include "os/folders.h"
#include "os/log_text.h"
#include "runtime/dates.h"
#include "runtime/numbers.h"
#include "services/placement/net_hosts.h"

#include <cmath>
#include <cstdio>

namespace zv {
namespace {

constexpr double kFetchTimeoutSeconds = 5;
constexpr double kDaySeconds = 86400;

double secondsLeft(const BootstrapList& list, double now) {
    return static_cast<double>(list.expires) - std::trunc(now);
}

void logToStandardError(const QString& line) {
    std::fprintf(stderr, "%s\n", os::loggable(line.toStdString()).c_str());
}

} // namespace

std::filesystem::path BootstrapStore::defaultCache() {
    return os::folder(os::Folder::data) / "ZOLVANE/bootstrap.json";
}

Task<std::optional<QByteArray>> BootstrapStore::httpFetch(QUrl url) {
    if (url.scheme() != "https") co_return std::nullopt;
    try {
        const HttpResponse response = co_await ZVNet::session(url).data(
            {.url = url, .timeoutSeconds = kFetchTimeoutSeconds, .maxResponseBytes = Bootstrap::kMaxEnvelopeBytes});
        co_return response.status == 200 ? std::optional(response.body) : std::nullopt;
    } catch (const NetError&) {
        co_return std::nullopt;
    }
}

std::optional<QString> BootstrapStore::staleNote(const std::optional<BootstrapList>& list, double now) {
    if (!list) return std::nullopt;
    const double left = secondsLeft(*list, now);
    if (left >= staleWarnBefore) return std::nullopt;

    const QString expiry = formatRfc3339(static_cast<double>(list->expires)) + " (seq " + QString::number(list->seq);
    if (left <= 0) return "bootstrap: список узлов не обновлён и ИСТЁК " + expiry + "); действует кэш до +30 суток";
    return "bootstrap: список узлов не обновлён, годен до " + expiry + "), осталось " +
           QString::number(saturate(left / kDaySeconds)) + " сут";
}

BootstrapStore::BootstrapStore(std::vector<os::Key> keys, std::filesystem::path cacheFile, std::vector<QUrl> endpoints,
                               LogLine log)
    : keys_(std::move(keys)),
      cacheFile_(std::move(cacheFile)),
      endpoints_(std::move(endpoints)),
      log_(log ? std::move(log) : logToStandardError) {}

std::optional<BootstrapList> BootstrapStore::cached(double now) const {
    auto list = storedList();
    if (!list || secondsLeft(*list, now) <= -Bootstrap::cacheGrace) return std::nullopt;
    ZVNet::learn(*list);
    return list;
}

Task<std::optional<BootstrapList>> BootstrapStore::refresh(double now, Fetch fetch) const {
    if (!enabled()) co_return std::nullopt;
    const auto list = co_await poll(now, std::move(fetch));
    if (const auto note = staleNote(list, now)) log_(*note);
    if (list) ZVNet::learn(*list);
    co_return list;
}

Task<std::optional<BootstrapList>> BootstrapStore::poll(double now, Fetch fetch) const {
    // However long ago it expired, the stored list still proves that older ones are replays.
    const auto baseline = storedList();
    for (const QUrl& endpoint : endpoints_) {
        const auto envelope = co_await fetch(endpoint);
        const auto list = envelope ? verified(*envelope, now) : std::nullopt;
        if (!list || (baseline && list->seq < baseline->seq)) continue;
        // A list that cannot be cached is still good for this run.
        std::ignore = os::writeFileAtomically(cacheFile_, envelope->toStdString());
        co_return list;
    }
    co_return cached(now);
}

std::optional<BootstrapList> BootstrapStore::storedList() const {
    const auto content = os::readStoredFile(cacheFile_, Bootstrap::kMaxEnvelopeBytes);
    return content ? verified(QByteArray::fromStdString(*content), std::nullopt) : std::nullopt;
}

std::optional<BootstrapList> BootstrapStore::verified(const QByteArray& envelope, std::optional<double> now) const {
    try {
        return Bootstrap::verify(envelope, keys_, now);
    } catch (const BootstrapError&) {
        return std::nullopt;
    }
}

} // namespace zv
