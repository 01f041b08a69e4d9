// The bare TCP socket: the stack "bsd".

#include "engine/link/carrier.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "engine/link/transport.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>

namespace zv {
namespace {

constexpr std::uint16_t kDefaultPort = 47811;
constexpr int kNoPathReason = -1;

class SocketCarrier final : public Carrier {
public:
    explicit SocketCarrier(os::FileDescriptor socket) : socket_(std::move(socket)) {}

    ConnectionKind kind() const override { return ConnectionKind::socket; }

    int connectStep(zv_xc&, zv_conn_outcome& outcome) override {
        const auto error = connectResult(socket_.get());
        if (!error) return 0;
        connected_ = *error == 0;
        outcome = {.err = *error, .reason = kNoPathReason};
        return connected_ ? 1 : -1;
    }

    zv_conn_outcome timeoutOutcome(double) const override { return {.err = ETIMEDOUT, .reason = kNoPathReason}; }

    int pump(zv_xc& xc, int wait_ms) override {
        // A read would use up the error of a pending connect, and its next step would see success.
        if (!connected_) return wait_.wait(POLLOUT, wait_ms) < 0 ? -1 : 0;

        const int events = wait_.wait(xc.tx.empty() ? POLLIN : POLLIN | POLLOUT, wait_ms);
        if (events < 0) return -1;
        if ((events & (POLLIN | POLLERR | POLLHUP)) != 0) {
            const ReadResult read = readAvailable(socket_.get(), xc.rx);
            if (read.bytes > 0) xc.t_rx = zv_now();
            if (read.ended) return -1;
        }
        // Writable means that less than the low-water mark is unsent; one more mark may follow it.
        const int budget = (events & POLLOUT) != 0 ? zv_tr_lowat(xc.tr) : 0;
        return writeAvailable(socket_.get(), xc.tx, static_cast<std::size_t>(budget)) ? 0 : -1;
    }

    int alive() const override { return isEstablished(socket_.get()) ? 1 : 0; }
    zv_tcpinfo figures() const override { return tcpFigures(socket_.get()); }
    std::optional<sockaddr_in> peerAddress() const override { return peerOf(socket_.get()); }

private:
    os::FileDescriptor socket_;
    SocketWait wait_{socket_.get()};
    bool connected_ = false;
};

std::optional<sockaddr_in> parseLeniently(std::string_view target) {
    const std::string host(hostOfTarget(target));
    const auto address = zv_net_resolve4(host.empty() ? "0.0.0.0" : host);
    if (!address) return std::nullopt;
    if (host.size() == target.size()) return socketAddress(*address, kDefaultPort);

    const long port = std::strtol(std::string(target.substr(host.size() + 1)).c_str(), nullptr, 10);
    if (!std::in_range<std::uint16_t>(port)) return std::nullopt;
    return socketAddress(*address, static_cast<std::uint16_t>(port));
}

} // namespace

int zv_net_connect(std::string_view target, zv_xc& xc) {
    zv_xc_close(xc);
    const auto address = parseLeniently(target);
    if (!address) return failWith(EINVAL);
    os::FileDescriptor socket = openTcpSocket();
    if (!socket) return -1;

    const int voiceClass = zv_net_set_vo(socket.get());
    if (const int error = startConnect(socket.get(), *address)) return failWith(error);
    xc.vo = voiceClass;
    return startConnection(xc, target, std::make_unique<SocketCarrier>(std::move(socket)));
}

} // namespace zv
