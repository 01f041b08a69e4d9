// The stream connection, with or without TLS: the stack "nw".

#include "engine/link/carrier.h"
#include "engine/link/restricted_region.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "engine/link/tls_session.h"
#include "engine/link/transport.h"
#include "engine/util/cycle_code.h"
#include "engine/util/format.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace zv {
namespace {

constexpr std::size_t kMaxMessageBytes = 16384;

zv_conn_outcome failedConnect(int error) {
    const int reason = error == EACCES || error == EPERM ? kPathLocalNetworkDenied : kPathReasonNone;
    return {error, reason,
            formatted("failed, причина пути %d (%s), ошибка %d (%s)", reason, zv_ln_reason_name(reason), error,
                      connectionErrorText(error).c_str())};
}

zv_conn_outcome refusedTls(int libraryError) {
    zv_conn_outcome outcome = failedConnect(kErrorTlsRefused);
    outcome.text += formatted(" — TLS: сертификат/имя/версия не приняты (OSStatus %d)", libraryError);
    return outcome;
}

class StreamCarrier final : public Carrier {
public:
    StreamCarrier(os::FileDescriptor socket, const sockaddr_in& address, std::unique_ptr<TlsSession> tls)
        : socket_(std::move(socket)), tls_(std::move(tls)), voiceClass_(zv_net_set_vo(socket_.get())) {
        // Even an immediate refusal is reported by the step, which can say why.
        if (const int error = startConnect(socket_.get(), address)) fail(failedConnect(error));
    }

    ConnectionKind kind() const override { return ConnectionKind::stream; }

    int connectStep(zv_xc& xc, zv_conn_outcome& outcome) override {
        advanceConnect();
        if (isPending()) return 0;
        xc.vo = voiceClass_;
        outcome = failure_;
        return state_ == State::failed ? -1 : 1;
    }

    zv_conn_outcome timeoutOutcome(double timeout_s) const override {
        return {.err = ETIMEDOUT, .text = formatted("нет ready за %.1f с", timeout_s)};
    }

    ZV_SESSION_ROUND_CODE int pump(zv_xc& xc, int wait_ms) override {
        if (isPending()) {
            waitForSocket(wait_ms);
            advanceConnect();
        } else if (state_ == State::ready) {
            send(xc);
            // The handshake may have read past its own end.
            const bool inboxEmpty = !tls_ || tls_->inbox.empty();
            if (!inboxEmpty || mayRead(waitForSocket(wait_ms))) receive(xc);
            send(xc);
        }
        return state_ == State::failed || state_ == State::broken ? -1 : 0;
    }

    /// What `tx` still holds goes behind the outbox while the close lingers, as a last frame written just before
    /// the close (the goodbye behind a slow link) must.
    void beginClose(zv_xc& xc) override {
        if (state_ != State::ready) return;
        while (!xc.tx.empty()) {
            const std::size_t length = std::min(xc.tx.size(), kMaxMessageBytes);
            if (tls_) {
                if (!tls_->encrypt(xc.tx.unread().first(length))) break;
            } else {
                zv_buf_put(plainOutbox_, xc.tx.unread().first(length));
            }
            zv_buf_consume(xc.tx, length);
        }
        state_ = State::closing;
        if (tls_) tls_->closeOutput();
    }

    /// Closing a socket that still receives makes the kernel reset the connection and forget what it
    /// has not delivered, so the socket stays open, and is read empty, until the peer has everything.
    bool closeStep(int wait_ms) override {
        if (state_ != State::closing) return true;
        waitForSocket(wait_ms);
        zv_buf unwanted;
        if (!writeOutbox() || readAvailable(socket_.get(), unwanted).ended) return true;
        return unacknowledgedBytes() == 0;
    }

    ZV_SESSION_ROUND_CODE int alive() const override { return state_ == State::ready ? 1 : 0; }

    zv_tcpinfo figures() const override {
        if (state_ != State::ready) return {};
        zv_tcpinfo info = tcpFigures(socket_.get());
        info.in_socket = unacknowledgedBytes();
        return info;
    }

    std::int64_t unacknowledgedBytes() const override {
        const std::size_t waiting = tls_ ? tls_->outbox.size() : plainOutbox_.size();
        return static_cast<std::int64_t>(waiting) + heldByKernel();
    }

    std::optional<sockaddr_in> peerAddress() const override { return peerOf(socket_.get()); }

    std::optional<std::string> tlsDescription() const override {
        if (!tls_) return std::nullopt;
        return tls_->description();
    }

private:
    enum class State { connecting, handshaking, ready, failed, broken, closing };

    bool isPending() const { return state_ == State::connecting || state_ == State::handshaking; }

    /// What the kernel holds of ours only shrinks between two writes of ours, so once it has been found to hold
    /// nothing it is asked again only after the next write. While a connect waits for its answer the kernel counts
    /// nothing, but once it has failed the kernel counts its SYN, with no write of ours between; so only what is asked
    /// once connected is kept.
    std::int64_t heldByKernel() const {
        if (kernelHoldsNothing_) return 0;
        const int bytes = unacknowledgedInKernel(socket_.get());
        kernelHoldsNothing_ = bytes == 0 && !isPending() && state_ != State::failed;
        return std::max(bytes, 0);
    }

    void noteWritten(std::size_t bytes) {
        kernelBound_ += static_cast<std::int64_t>(bytes);
        if (bytes > 0) kernelHoldsNothing_ = false;
    }
    zv_buf& outbox() { return tls_ ? tls_->outbox : plainOutbox_; }

    void fail(zv_conn_outcome outcome) {
        state_ = State::failed;
        failure_ = std::move(outcome);
    }

    /// The events that ended the wait; none when there was no wait.
    std::optional<int> waitForSocket(int wait_ms) {
        const bool wantsToWrite = state_ == State::connecting || !outbox().empty();
        if (wait_ms <= 0) return std::nullopt;
        return wait_.wait(wantsToWrite ? POLLIN | POLLOUT : POLLIN, wait_ms);
    }

    /// A wait that ran out with nothing to read spares the read, which most rounds would find empty.
    static bool mayRead(std::optional<int> events) {
        return !events || *events < 0 || (*events & (POLLIN | POLLERR | POLLHUP)) != 0;
    }

    void advanceConnect() {
        if (state_ == State::connecting) {
            const auto error = connectResult(socket_.get());
            if (!error) return;
            if (*error != 0) return fail(failedConnect(*error));
            state_ = tls_ ? State::handshaking : State::ready;
        }
        if (state_ == State::handshaking) advanceHandshake();
    }

    void advanceHandshake() {
        const bool ended = readAvailable(socket_.get(), tls_->inbox).ended;
        const int result = tls_->handshake();
        const bool written = writeOutbox();
        if (result < 0) {
            fail(refusedTls(result));
        } else if (result == 1) {
            state_ = State::ready;
        } else if (ended || !written) {
            fail(failedConnect(ECONNRESET));
        }
    }

    /// What does not fit the send window stays in `tx`, where the transport sees the backlog.
    ZV_SESSION_ROUND_CODE void send(zv_xc& xc) {
        bool healthy = state_ == State::ready;
        if (healthy && !tls_ && plainOutbox_.empty()) {
            const std::int64_t room = roomFor(xc);
            if (room <= 0) return;
            healthy = writeDirectly(xc, static_cast<std::size_t>(room));
        }
        while (healthy && !xc.tx.empty()) {
            const std::int64_t room = roomFor(xc);
            if (room <= 0) break;
            const std::size_t length = std::min({xc.tx.size(), static_cast<std::size_t>(room), kMaxMessageBytes});
            if (tls_) {
                healthy = tls_->encrypt(xc.tx.unread().first(length));
            } else {
                zv_buf_put(plainOutbox_, xc.tx.unread().first(length));
            }
            zv_buf_consume(xc.tx, length);
        }
        if (!healthy || !writeOutbox()) state_ = State::broken;
    }

    /// Plain bytes with nothing before them go from `tx` to the kernel as they are, without a copy in between.
    /// What the kernel holds back, within the window, still leaves `tx` for the outbox, as with any other send.
    bool writeDirectly(zv_xc& xc, std::size_t room) {
        const std::size_t before = xc.tx.size();
        const bool healthy = writeAvailable(socket_.get(), xc.tx, room);
        noteWritten(before - xc.tx.size());
        return healthy;
    }

    /// Room in the send window for what `tx` holds. The kernel's part only shrinks between two writes of ours,
    /// so asking it is needed only when what it held last, and all written since, would leave too little.
    std::int64_t roomFor(const zv_xc& xc) {
        const std::int64_t wanted = static_cast<std::int64_t>(std::min(xc.tx.size(), kMaxMessageBytes));
        const std::int64_t room = zv_tr_sndbuf(xc.tr) - static_cast<std::int64_t>(outbox().size()) - kernelBound_;
        if (room >= wanted) return room;
        kernelBound_ = std::max(unacknowledgedInKernel(socket_.get()), 0);
        return zv_tr_sndbuf(xc.tr) - static_cast<std::int64_t>(outbox().size()) - kernelBound_;
    }

    bool writeOutbox() {
        const std::size_t before = outbox().size();
        const bool healthy = writeAvailable(socket_.get(), outbox());
        noteWritten(before - outbox().size());
        return healthy;
    }

    void receive(zv_xc& xc) {
        const std::size_t before = xc.rx.size();
        const bool ended = readAvailable(socket_.get(), tls_ ? tls_->inbox : xc.rx).ended;
        const bool readable = !tls_ || tls_->decrypt(xc.rx);
        if (xc.rx.size() > before) xc.t_rx = zv_now();
        if (ended || !readable) state_ = State::broken;
    }

    os::FileDescriptor socket_;
    SocketWait wait_{socket_.get()};
    std::unique_ptr<TlsSession> tls_;
    int voiceClass_;
    State state_ = State::connecting;
    zv_conn_outcome failure_;
    zv_buf plainOutbox_;
    /// At least what the kernel still holds of ours, unsent or unacknowledged.
    std::int64_t kernelBound_ = 0;
    /// The kernel was last found to hold nothing of ours, and nothing has been written since.
    mutable bool kernelHoldsNothing_ = false;
};

} // namespace

int zv_nwc_connect_tls(std::string_view target, zv_xc& xc, const zv_tls_opt* opt) {
    zv_xc_close(xc);
    const auto parsed = zv_ln_parse(target);
    if (!parsed) return failWith(EINVAL);

    std::unique_ptr<TlsSession> tls;
    if (opt && opt->on) {
        if (opt->ru && zv_tls_ru_take(target, zv_now()) < 0) return -1;
        TlsCredentials anchors = trustFor(opt->ca_path);
        if (!anchors) return failWith(ENOENT);
        const auto flavour = opt->ru ? TlsSession::Flavour::tls12 : TlsSession::Flavour::tls13;
        tls = TlsSession::client(flavour, std::move(anchors), parsed->host);
        if (!tls) return failWith(EIO);
    }

    os::FileDescriptor socket = openTcpSocket();
    if (!socket || zv_nwc_iface_apply(socket.get()) < 0) return failWith(EIO);
    return startConnection(xc, target,
                           std::make_unique<StreamCarrier>(std::move(socket), parsed->address, std::move(tls)));
}

} // namespace zv
