#include "engine/host/local_network.h"

#include "engine/link/target.h"
#include "engine/util/clock.h"
#include "engine/util/format.h"
#include "engine/util/saturate.h"
#include "os/file_descriptor.h"
#include "os/network.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace zv {
namespace {

constexpr double kCheckLimitSeconds = 3;
constexpr double kReplyGraceSeconds = 1;
constexpr std::uint16_t kDiscardPort = 9;
constexpr int kSessionCodeNoAccess = 7;

bool isRefusal(int error) noexcept {
    return error == EPERM || error == EACCES;
}

bool isUnreachable(int error) noexcept {
    return error == ENETDOWN || error == ENETUNREACH || error == EHOSTUNREACH;
}

LanOutcome outcomeOf(int error, int pathReason) noexcept {
    if (pathReason == kPathLocalNetworkDenied) return LanOutcome::denied;
    if (isUnreachable(error)) return LanOutcome::unreachable;
    return error == ECONNRESET || error == ECONNREFUSED ? LanOutcome::portClosed : LanOutcome::noAnswer;
}

LanCheck failedCheck(int error) {
    const int reason = isRefusal(error) ? kPathLocalNetworkDenied : kPathReasonNone;
    return {outcomeOf(error, reason), formatted("%s, причина пути %d (%s), ошибка %d (%s)", "failed", reason,
                                                zv_ln_reason_name(reason), error, errnoText(error).c_str())};
}

bool becomesReady(const os::FileDescriptor& socket, short event, Ticks deadline) {
    for (;;) {
        pollfd source{socket.get(), event, 0};
        const int ready = ::poll(&source, 1, saturatingCast<int>(std::ceil(ticksToMs(ticksSince(zv_now(), deadline)))));
        if (ready >= 0 || errno != EINTR) return ready > 0;
    }
}

/// 0 or an errno; nothing when the time ran out.
std::optional<int> connectBy(const os::FileDescriptor& socket, const sockaddr_in& address, Ticks deadline) {
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    if (!becomesReady(socket, POLLOUT, deadline)) return std::nullopt;
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

std::string receiveBy(const os::FileDescriptor& socket, std::size_t mostBytes, Ticks deadline) {
    if (mostBytes == 0 || !becomesReady(socket, POLLIN, deadline)) return {};
    std::string reply(mostBytes, '\0');
    reply.resize(std::max<ssize_t>(::recv(socket.get(), reply.data(), reply.size(), 0), 0));
    return reply;
}

/// Nothing for an address that is not link-local IPv6; else 0 or the errno of connecting to it.
std::optional<int> touchLinkLocal(const os::NetworkInterface& interface, const std::string& address) {
    sockaddr_in6 peer{.sin6_family = AF_INET6, .sin6_port = htons(kDiscardPort), .sin6_scope_id = interface.index};
    if (::inet_pton(AF_INET6, address.c_str(), &peer.sin6_addr) != 1 || !IN6_IS_ADDR_LINKLOCAL(&peer.sin6_addr)) {
        return std::nullopt;
    }
    const os::FileDescriptor socket(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    return socket && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 ? 0 : errno;
}

const char* outcomeText(LanOutcome outcome) noexcept {
    switch (outcome) {
    case LanOutcome::connected: return "ПОДКЛЮЧИЛСЯ — доступ к локальной сети есть";
    case LanOutcome::unreachable:
        return "хост недоступен (EHOSTUNREACH), причину macOS не назвала — проверить сеть/адрес; если nc с этого Mac проходит — молчаливый запрет Local Network (ошибка macOS)";
    case LanOutcome::portClosed: return "сеть есть, но порт закрыт (или ответила чужая программа)";
    default: return "нет ответа (таймаут)";
    }
}

/// A connection that failed, and what came of looking into it.
struct Finding {
    const std::string& target;
    int error;
    LanCheck check;
};

void logFinding(zv_log* log, const Finding& finding, double waitLimitSeconds) {
    const char* reason = finding.check.reason.c_str();
    if (finding.check.outcome == LanOutcome::denied) {
        const bool hasLimit = waitLimitSeconds > 0;
        zv_logf(
            log,
            "!!! НЕТ ДОСТУПА К ЛОКАЛЬНОЙ СЕТИ: macOS запрещает DIRuzozo «Local Network» (Network.framework: %s). System Settings → Privacy & Security → Local Network → включить DIRuzozo (или Allow в запросе)%s",
            reason, hasLimit ? "" : "; жду без срока");
        if (!hasLimit) return;
        zv_logf(log, "жду разрешения до %.0f с, затем сессия без связи (код %d), свой звук идёт", waitLimitSeconds,
                kSessionCodeNoAccess);
    } else if (finding.check.outcome == LanOutcome::connected) {
        zv_logf(log, "сеть до %s: Network.framework соединился, BSD connect — нет (errno %d); повторяю",
                finding.target.c_str(), finding.error);
    } else {
        zv_logf(log, "сеть до %s: %s (Network.framework: %s)", finding.target.c_str(),
                outcomeText(finding.check.outcome), reason);
    }
}

bool shouldGiveUp(zv_ln_watch& watch, zv_log* log, double nowSeconds, double waitLimitSeconds) {
    if (watch.last != LanOutcome::denied) {
        watch.deniedSince.reset();
        watch.giveUpLogged = false;
        return false;
    }
    if (!watch.deniedSince) watch.deniedSince = nowSeconds;
    const double deniedSeconds = nowSeconds - *watch.deniedSince;
    if (waitLimitSeconds <= 0 || deniedSeconds < waitLimitSeconds) return false;
    if (!watch.giveUpLogged) {
        zv_logf(log, "!!! доступа к локальной сети нет %.0f с — сессия без связи (код %d), ядро и свой звук живут",
                deniedSeconds, kSessionCodeNoAccess);
    }
    watch.giveUpLogged = true;
    return true;
}

bool watch_take(zv_ln_watch& watch, zv_log* log, const Finding& finding, double nowSeconds, double waitLimitSeconds) {
    if (watch.last != finding.check.outcome) logFinding(log, finding, waitLimitSeconds);
    watch.last = finding.check.outcome;
    return shouldGiveUp(watch, log, nowSeconds, waitLimitSeconds);
}

} // namespace

LanCheck zv_ln_nw_try(const std::string& host, const std::string& port, std::size_t replyBytes, double limitSeconds) {
    const Ticks deadline = zv_now() + ticksFromSeconds(limitSeconds);
    const std::optional<Target> target = zv_ln_parse(host + ":" + port);
    if (!target) return failedCheck(EDESTADDRREQ);
    const os::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return failedCheck(errno);

    const std::optional<int> error = connectBy(socket, target->address, deadline);
    if (!error) return {LanOutcome::noAnswer, formatted("нет ответа за %.1f с", limitSeconds)};
    if (*error != 0) return failedCheck(*error);
    return {LanOutcome::connected, "ready",
            receiveBy(socket, replyBytes, deadline + ticksFromSeconds(kReplyGraceSeconds))};
}

LanCheck checkLanTarget(const std::string& target) {
    const std::optional<Target> parsed = zv_ln_parse(target);
    return parsed ? zv_ln_nw_try(dottedText(parsed->address.sin_addr), parsed->port, 0, kCheckLimitSeconds)
                  : LanCheck{LanOutcome::noAnswer, "адрес не разобран"};
}

int zv_ln_trigger(const std::function<void(const std::string& line)>& report) {
    const auto say = [&](const std::string& line) {
        if (report) report(line);
    };
    const std::vector<os::NetworkInterface> interfaces = os::networkInterfaces();
    if (interfaces.empty()) {
        say(formatted("триггер: getifaddrs: %s", errnoText(errno).c_str()));
        return 0;
    }
    int tried = 0;
    for (const os::NetworkInterface& interface : interfaces) {
        if (!interface.up || !interface.broadcast) continue;
        for (const std::string& address : interface.addresses) {
            const std::optional<int> error = touchLinkLocal(interface, address);
            if (!error) continue;
            ++tried;
            say(formatted("триггер: UDP connect [link-local %s]:9 → %s", interface.name.c_str(),
                          *error == 0 ? "ok" : errnoText(*error).c_str()));
        }
    }
    if (tried == 0) say("триггер: нет интерфейса с broadcast и link-local IPv6");
    return tried;
}

void zv_ln_watch_init(zv_ln_watch& watch, double intervalSeconds) {
    watch = {.intervalSeconds = intervalSeconds > 0 ? intervalSeconds : zv_ln_watch::kDefaultIntervalSeconds};
}

bool zv_ln_watch_fail(zv_ln_watch& watch, zv_log* log, const std::string& target, int error,
                      const std::function<LanCheck()>& check, double nowSeconds, double waitLimitSeconds) {
    if (!check || !(isRefusal(error) || isUnreachable(error))) return false;
    if (nowSeconds < watch.nextCheck) return shouldGiveUp(watch, log, nowSeconds, waitLimitSeconds);
    ++watch.checks;
    watch.nextCheck = nowSeconds + watch.intervalSeconds;
    return watch_take(watch, log, {target, error, check()}, nowSeconds, waitLimitSeconds);
}

bool zv_ln_watch_nw(zv_ln_watch& watch, zv_log* log, const std::string& target, int error, int pathReason,
                    const std::string& reasonText, double nowSeconds, double waitLimitSeconds) {
    return watch_take(watch, log, {target, error, {outcomeOf(error, pathReason), reasonText}}, nowSeconds,
                      waitLimitSeconds);
}

void zv_ln_watch_ok(zv_ln_watch& watch, zv_log* log) {
    if (watch.last == LanOutcome::denied) zv_logf(log, "доступ к локальной сети появился");
    zv_ln_watch_init(watch, watch.intervalSeconds);
}

} // namespace zv
