#include "services/placement/region_survey.h"

#include "runtime/background.h"
#include "runtime/clock.h"
#include "services/placement/net_hosts.h"

#include <QEventLoop>
#include <QThreadPool>

#include <chrono>
#include <future>
#include <memory>

namespace zv::RoomRegion {
namespace {

constexpr double kDeadlineMarginSeconds = 0.5;
constexpr double kPerformerTimeoutSeconds = 2.5;

Task<Answer> askOverHttp(QUrl url, double timeoutSeconds) {
    try {
        co_return Answer{true,
                         regionOf(co_await ZVNet::session(url).data({.url = url, .timeoutSeconds = timeoutSeconds}))};
    } catch (const NetError&) {
        co_return Answer{};
    }
}

Task<Answer> askHub(QString hub, const Ask& ask) {
    const QUrl url(hub + (hub.endsWith('/') ? "v1/region" : "/v1/region"), QUrl::StrictMode);
    co_return url.isValid() ? co_await ask(url) : Answer{};
}

/// Runs an event loop on the calling thread until the survey, or its time, is over.
Survey runSurvey(const QStringList& hubs, const Ask& ask, double patienceSeconds) {
    Survey result;
    QEventLoop loop;
    const double deadline = systemClock().uptime() + patienceSeconds;
    const Timer wakeAtDeadline = systemClock().after(patienceSeconds, [] {});
    TaskScope scope;
    scope.start([&]() -> Task<> { result = co_await survey(hubs, ask); });
    // Not `exec` and `quit`: an application that is ending delivers no more events, and waits for this thread.
    while (!scope.isIdle() && systemClock().uptime() < deadline) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return result;
}

} // namespace

std::optional<int> regionOf(const HttpResponse& response) {
    const auto body = response.status == 200 ? parseJson(response.body) : std::nullopt;
    const auto ru = body ? jsonInteger(*body, "ru") : std::nullopt;
    return ru == 0 || ru == 1 ? std::optional(static_cast<int>(*ru)) : std::nullopt;
}

Ask httpAsk(double timeoutSeconds) {
    return [timeoutSeconds](QUrl url) { return askOverHttp(std::move(url), timeoutSeconds); };
}

Task<Survey> survey(QStringList hubs, Ask ask) {
    hubs.removeDuplicates();
    std::vector<Task<Answer>> asks;
    for (const QString& hub : hubs) asks.push_back(askHub(hub, ask));
    const std::vector<Answer> answers = co_await whenAll(std::move(asks));

    Survey result;
    for (qsizetype index = 0; const Answer& answer : answers) {
        const QString& hub = hubs[index++];
        if (!answer.alive) continue;
        result.alive.insert(hub);
        if (!result.ru) result.ru = answer.ru;
    }
    co_return result;
}

Survey surveyBlocking(const QStringList& hubs, double timeoutSeconds, Ask ask) {
    if (!ask) ask = httpAsk(timeoutSeconds);
    const double patience = timeoutSeconds + kDeadlineMarginSeconds;
    const auto box = std::make_shared<std::promise<Survey>>();
    std::future<Survey> result = box->get_future();

    // Never a nested event loop here: the caller is in the middle of replacing its session.
    QThreadPool& pool = detail::workerThreads();
    pool.reserveThread();
    pool.startOnReservedThread([box, hubs, ask, patience] { box->set_value(runSurvey(hubs, ask, patience)); });
    return result.wait_for(std::chrono::duration<double>(patience)) == std::future_status::ready ? result.get()
                                                                                                 : Survey();
}

std::optional<PerformerRoute> performerRoute(const QString& inviteHub, const BootstrapList& list, Ask ask) {
    const auto node = nodeOfInvite(inviteHub, list);
    const auto pipe = node && !node->isRU() ? pipeHub(node->hub) : std::nullopt;
    if (!pipe) return std::nullopt;

    QStringList targets{node->hub, *pipe};
    for (const BootstrapNode& ruNode : roomNodes(true, list)) targets << ruNode.hub;
    return performerRoute(inviteHub, list, surveyBlocking(targets, kPerformerTimeoutSeconds, std::move(ask)));
}

} // namespace zv::RoomRegion
