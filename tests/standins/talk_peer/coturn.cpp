#include "standins/talk_peer/coturn.h"

#include "standins/service/service.h"

#include <QTcpSocket>
#include <QUuid>

namespace zv::standin {
namespace {

constexpr quint16 kPlainPort = 3478;
constexpr quint16 kTlsPort = 5349;

bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(Service::addressOf(Service::kRelay), port);
    return socket.waitForConnected();
}

} // namespace

Coturn::Coturn(const test::TestCa& authority)
    : secret_(QUuid::createUuid().toByteArray(QUuid::Id128)), process_(command(authority.issue({Service::kRelay}))) {
    if (!test::waitUntil([] { return accepts(kPlainPort) && accepts(kTlsPort); })) {
        throw std::runtime_error("coturn did not start: " + process_.output() + process_.errors());
    }
}

test::Command Coturn::command(const test::TestCertificate& certificate) const {
    const std::string address = Service::addressOf(Service::kRelay).toStdString();
    return {"turnserver",
            "-n",
            "--no-cli",
            "--verbose",
            "--no-dtls",
            "--relay-threads=1",
            "--allow-loopback-peers",
            "--listening-ip=" + address,
            "--relay-ip=" + address,
            "--listening-port=" + std::to_string(kPlainPort),
            "--tls-listening-port=" + std::to_string(kTlsPort),
            "--cert=" + certificate.certificateFile.string(),
            "--pkey=" + certificate.keyFile.string(),
            std::string("--realm=") + Service::kDomain,
            "--use-auth-secret",
            "--static-auth-secret=" + secret_.toStdString(),
            "--log-file=stdout",
            "--db=" + (folder_ / "users").string(),
            "--pidfile=" + (folder_ / "pid").string()};
}

TurnServer Coturn::over(Transport transport) const {
    const bool tls = transport == Transport::tls;
    const QString url = QString("%1:%2:%3?transport=%4")
                            .arg(tls ? "turns" : "turn", Service::kRelay, QString::number(tls ? kTlsPort : kPlainPort),
                                 transport == Transport::udp ? "udp" : "tcp");
    return {.urls = {url}, .staticAuthSecret = secret_};
}

} // namespace zv::standin
