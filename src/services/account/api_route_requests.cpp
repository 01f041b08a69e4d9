// Running a request over the route: rebasing, failover, and which failure earns which verdict.

#include "runtime/net/url_parts.h"
#include "runtime/numbers.h"
#include "services/account/account_error.h"
#include "services/account/api_route.h"

namespace zv {
namespace {

QString wholeNumber(double value) {
    return QString::number(saturate(value));
}

QString baseText(const QUrl& base) {
    return withoutTrailingSlashes(base.toString(QUrl::FullyEncoded));
}

} // namespace

bool ZVApiRoute::isGatewayFailure(int status, const QByteArray& body) {
    return status >= 502 && status <= 504 && !serviceErrorCode(body);
}

HttpRequest ZVApiRoute::rebase(HttpRequest request, const ZVApiEndpoint& endpoint) const {
    const QString text = request.url.toString(QUrl::FullyEncoded);
    const QString primaryText = baseText(primary());
    if (!text.startsWith(primaryText)) return request;
    if (const QUrl moved(baseText(endpoint.baseURL) + text.mid(primaryText.size())); moved.isValid())
        request.url = moved;
    return request;
}

Task<ZVApiRoute::SocketAddress> ZVApiRoute::webSocketURL(QString path) {
    const ZVApiEndpoint endpoint = (co_await order()).front();
    QUrl url = endpoint.baseURL;
    url.setScheme(url.scheme() == "http" ? "ws" : "wss");
    url.setPath(withoutTrailingSlashes(url.path()) + (path.startsWith('/') ? path : '/' + path));
    co_return SocketAddress{endpoint, url};
}

Task<HttpResponse> ZVApiRoute::data(HttpRequest request, QString tag, LogLine log, std::optional<StallLimits> limits) {
    const LogLine step = [&](const QString& text) {
        if (log) log(tag + " → " + text);
    };
    const std::vector<ZVApiEndpoint> candidates = co_await order();
    std::optional<HttpResponse> lastGatewayFailure;
    for (const ZVApiEndpoint& endpoint : candidates) {
        std::optional<HttpResponse> response =
            co_await attempt(request, endpoint, limits.value_or(options_.limits), step);
        if (!response) continue;
        if (!canFailOver() || !isGatewayFailure(response->status, response->body)) {
            if (endpoint != candidates.front()) step("через " + endpoint.id);
            co_return std::move(*response);
        }
        const QString status = QString::number(response->status);
        step(endpoint.id + " не отвечает: " + status + " от nginx");
        mark(endpoint.id, kDownHoldSeconds, "nginx " + status);
        lastGatewayFailure = std::move(response);
    }
    if (lastGatewayFailure) co_return std::move(*lastGatewayFailure);
    throw ZVAccountError(canFailOver() ? ZVAccountError::Kind::unreachable : ZVAccountError::Kind::offline);
}

/// None when the endpoint failed in a way that the next one might not.
Task<std::optional<HttpResponse>> ZVApiRoute::attempt(HttpRequest request, ZVApiEndpoint endpoint, StallLimits limits,
                                                      LogLine log) {
    log("запрос на " + endpoint.id + " (" + routeNote() + ")");
    const double began = options_.clock->uptime();
    const auto whereAndHowLong = [&] {
        return endpoint.id + ", " + wholeNumber((options_.clock->uptime() - began) * 1000) + " мс";
    };
    const auto giveUpOnEndpoint = [&](const auto& failure) {
        log("нет ответа от " + whereAndHowLong());
        blame(endpoint.id, failure, log);
    };

    request = rebase(std::move(request), endpoint);
    try {
        HttpResponse response = co_await watchedFetch(sessionFor(request.url), request, limits, *options_.clock);
        log("ответ " + QString::number(response.status) + " от " + whereAndHowLong());
        co_return response;
    } catch (const ResponseStalled& failure) {
        giveUpOnEndpoint(failure);
    } catch (const SendStalled& failure) {
        giveUpOnEndpoint(failure);
    } catch (const NetError& failure) {
        if (failure.code == NetError::Code::badRequest) { // our own fault, and the same on every endpoint
            log("ошибка " + errorTextOf(failure) + " (" + whereAndHowLong() + ")");
            throw;
        }
        giveUpOnEndpoint(failure);
    } catch (const Cancelled&) {
        log("отменён (" + whereAndHowLong() + ")");
        throw;
    }
    co_return std::nullopt;
}

void ZVApiRoute::blame(const QString& ep, const ResponseStalled& failure, const LogLine& log) {
    log(ep + " режется: встал посреди ответа (" + QString::number(failure.bytes) + " Б, нет байтов " +
        wholeNumber(failure.limitSeconds) + " с) — вниз на сутки для этой сети");
    reportCut(ep, "встал посреди ответа");
}

void ZVApiRoute::blame(const QString& ep, const SendStalled& failure, const LogLine& log) {
    const QString line = ep + ": отдача встала (" + QString::number(failure.sent) + " из " +
                         QString::number(failure.total) + " Б, нет движения " + wholeNumber(failure.limitSeconds) +
                         " с)";
    if (failure.partWay()) {
        log(line + " — вниз на сутки для этой сети");
        reportCut(ep, "встала отдача");
    } else {
        log(line);
        reportDown(ep, std::nullopt, "нет ответа на отдачу");
    }
}

void ZVApiRoute::blame(const QString& ep, const NetError& failure, const LogLine& log) {
    const QString code = QString::number(static_cast<int>(failure.code));
    log("сеть: " + code + (canFailOver() ? " (" + ep + ")" : QString()));
    if (failure.code == NetError::Code::noNetwork) throw ZVAccountError(ZVAccountError::Kind::offline);
    reportDown(ep, failure.code, "не отвечает " + code);
}

} // namespace zv
