#include "standins/producer/listener.h"

#include "engine/link/carrier.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"

#include <netinet/tcp.h>
#include <system_error>

namespace zv::standin {
namespace {

class AcceptedSocket final : public Carrier {
public:
    explicit AcceptedSocket(os::FileDescriptor socket) : socket_(std::move(socket)) {}

    ConnectionKind kind() const override { return ConnectionKind::socket; }
    int connectStep(zv_xc&, zv_conn_outcome&) override { return 1; }
    zv_conn_outcome timeoutOutcome(double) const override { return {}; }
    int alive() const override { return isEstablished(socket_.get()) ? 1 : 0; }
    zv_tcpinfo figures() const override { return tcpFigures(socket_.get()); }

    /// Never waits: the producer paces itself.
    int pump(zv_xc& connection, int) override {
        const bool wrote = writeAvailable(socket_.get(), connection.tx);
        const std::size_t before = connection.rx.size();
        readAvailable(socket_.get(), connection.rx);
        if (connection.rx.size() == before) return wrote && isEstablished(socket_.get()) ? 0 : -1;
        zv_net_mark(connection, zv_now());
        return 0;
    }

private:
    os::FileDescriptor socket_;
};

void switchOn(int socket, int level, int option) {
    const int on = 1;
    setsockopt(socket, level, option, &on, sizeof on);
}

} // namespace

Listener::Listener(const std::string& address) : socket_(openTcpSocket()) {
    const auto host = zv_net_resolve4(std::string(hostOfTarget(address)));
    const auto port = parsePort(address.substr(address.rfind(':') + 1)).value_or(0);
    sockaddr_in local = socketAddress(host.value_or(in_addr{}), port);
    auto* generic = reinterpret_cast<sockaddr*>(&local);
    socklen_t length = sizeof local;
    switchOn(socket_.get(), SOL_SOCKET, SO_REUSEADDR);
    if (!host || bind(socket_.get(), generic, length) != 0 || listen(socket_.get(), 4) != 0 ||
        getsockname(socket_.get(), generic, &length) != 0) {
        throw std::system_error(host ? errno : EINVAL, std::generic_category(), "cannot listen on " + address);
    }
    address_ = dottedText(local.sin_addr) + ":" + std::to_string(ntohs(local.sin_port));
}

bool Listener::accept(zv_xc& connection) {
    os::FileDescriptor accepted(accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!accepted) return false;
    switchOn(accepted.get(), IPPROTO_TCP, TCP_NODELAY);
    startConnection(connection, "performer", std::make_unique<AcceptedSocket>(std::move(accepted)));
    return true;
}

} // namespace zv::standin
