#include "services/camera/pairing/cam_race.h"

#include "services/camera/pairing/cam_net.h"

#include <QNetworkProxy>
#include <algorithm>

namespace zv {
namespace {

using Kind = CamError::Kind;

/// None when the socket has connected.
Task<std::optional<CamNetFailure>> connectOnce(QTcpSocket& socket, QString host, std::uint16_t port, Clock& clock) {
    const Promise<std::optional<CamNetFailure>> result;
    const QObject whileWaiting;
    QObject::connect(&socket, &QTcpSocket::connected, &whileWaiting, [&] { result.resolve(std::nullopt); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &whileWaiting,
                     [&] { result.resolve(CamNetFailure::of(socket)); });
    const Timer limit =
        clock.after(CamNet::connectionTimeoutSeconds, [&] { result.resolve(CamNetFailure{"Connection timed out"}); });
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(host, port);
    co_return co_await result;
}

} // namespace

Task<std::unique_ptr<QTcpSocket>> waitReady(QString host, std::uint16_t port, Clock& clock, double timeoutSeconds,
                                            LogLine log) {
    constexpr double kRetrySeconds = 1;
    QString lastWait;
    const auto keepTrying = [&]() -> Task<std::unique_ptr<QTcpSocket>> {
        while (true) {
            auto socket = std::make_unique<QTcpSocket>();
            const auto failure = co_await connectOnce(*socket, host, port, clock);
            if (!failure) co_return socket;

            const QString text = CamDenial::describe(*failure);
            if (std::exchange(lastWait, text) != text) log("waiting: " + text);
            if (CamDenial::verdict(*failure) == CamWaitVerdict::denied) throw CamError::localNetworkDenied(text);
            if (socket->error() == QAbstractSocket::SocketResourceError) throw CamError::network(text);
            co_await clock.sleep(kRetrySeconds);
        }
    };
    try {
        co_return co_await withTimeout(clock, timeoutSeconds, keepTrying());
    } catch (const TimedOut&) {
        throw CamError::timeout(lastWait);
    }
}

std::exception_ptr CamRaceFailures::noteCurrent() {
    try {
        throw;
    } catch (const Cancelled&) {
        // A cancelled attempt has nothing to say about the host.
    } catch (const CamFinal& final) {
        return std::make_exception_ptr(final.error);
    } catch (const CamError& error) {
        if (error.kind() == Kind::localNetworkDenied) return std::current_exception();
        failures_.push_back({std::current_exception(), error.kind(), error.description()});
    } catch (const std::exception& error) {
        failures_.push_back({std::current_exception(), std::nullopt, error.what()});
    }
    return nullptr;
}

std::exception_ptr CamRaceFailures::condensed() const {
    const auto isRefusal = [](const Failure& failure) { return failure.kind == Kind::rejected; };
    const auto isWrongHost = [](const Failure& failure) {
        return failure.kind == Kind::badServerProof || failure.kind == Kind::wrongMacKey;
    };
    if (const auto found = std::ranges::find_if(failures_, isRefusal); found != failures_.end()) return found->error;
    if (const auto found = std::ranges::find_if(failures_, isWrongHost); found != failures_.end()) return found->error;
    if (failures_.size() == 1) return failures_.front().error;

    QStringList texts;
    for (const Failure& failure : failures_) texts << failure.text;
    const bool allTimedOut =
        std::ranges::all_of(failures_, [](const Failure& failure) { return failure.kind == Kind::timeout; });
    return std::make_exception_ptr(allTimedOut ? CamError::timeout(texts.join(" | "))
                                               : CamError::network(texts.join(" | ")));
}

} // namespace zv
