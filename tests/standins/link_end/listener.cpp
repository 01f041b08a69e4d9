#include "standins/link_end/listener.h"

#include "engine/link/carrier.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"

#include <poll.h>

#include <stdexcept>
#include <system_error>

namespace zv::standin {
namespace {

class AcceptedCarrier final : public Carrier {
public:
    explicit AcceptedCarrier(os::FileDescriptor socket) : socket_(std::move(socket)) {}

    ConnectionKind kind() const override { return ConnectionKind::socket; }
    int connectStep(zv_xc&, zv_conn_outcome&) override { return 1; }
    zv_conn_outcome timeoutOutcome(double) const override { return {}; }
    int alive() const override { return isEstablished(socket_.get()) ? 1 : 0; }
    zv_tcpinfo figures() const override { return tcpFigures(socket_.get()); }

    int pump(zv_xc& xc, int wait_ms) override {
        waitFor(socket_.get(), xc.tx.empty() ? POLLIN : POLLIN | POLLOUT, wait_ms);
        const ReadResult read = readAvailable(socket_.get(), xc.rx);
        if (read.bytes > 0) xc.t_rx = zv_now();
        return !read.ended && writeAvailable(socket_.get(), xc.tx) ? 0 : -1;
    }

private:
    os::FileDescriptor socket_;
};

void bindOrThrow(const os::FileDescriptor& socket, const std::string& address, std::uint16_t port) {
    const auto resolved = zv_net_resolve4(address);
    if (!resolved) throw std::invalid_argument("cannot listen at " + address + ": it names no IPv4 address");
    const sockaddr_in local = socketAddress(*resolved, port);
    if (bind(socket.get(), asGeneric(local), sizeof local) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind " + address + ":" + std::to_string(port));
    }
}

} // namespace

os::FileDescriptor listenTcp(const std::string& address, std::uint16_t port) {
    os::FileDescriptor socket = openTcpSocket();
    const int on = 1;
    setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bindOrThrow(socket, address, port);
    listen(socket.get(), SOMAXCONN);
    return socket;
}

os::FileDescriptor bindUdp(const std::string& address, std::uint16_t port) {
    os::FileDescriptor socket = openUdpSocket();
    bindOrThrow(socket, address, port);
    return socket;
}

std::uint16_t portOf(const os::FileDescriptor& socket) {
    return ntohs(localAddressOf(socket.get()).value().sin_port);
}

os::FileDescriptor acceptNext(const os::FileDescriptor& listener) {
    return os::FileDescriptor(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

void adoptSocket(os::FileDescriptor socket, zv_xc& xc) {
    zv_xc_close(xc);
    startConnection(xc, "accepted", std::make_unique<AcceptedCarrier>(std::move(socket)));
}

} // namespace zv::standin
