// The QUIC group to a relay: S0 carries the relay's lines and the main stream, S1 the resends, and
// datagrams the live audio through a datagram queue.

#include "engine/link/carrier.h"
#include "engine/link/connect.h"
#include "engine/link/datagram_path.h"
#include "engine/link/quic_inbox.h"
#include "engine/link/quic_session.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "engine/util/format.h"
#include "engine/util/saturate.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <optional>

namespace zv {
namespace {

constexpr std::size_t kStreamWindowBytes = 131072;
constexpr std::size_t kMaxUnsentDatagrams = 32;
constexpr int kMaxPacketsPerPump = 1024;
constexpr double kSummarySeconds = 10;
constexpr double kLingerAfterFinalsSeconds = 2;

constexpr auto kS0 = QuicSession::kS0;
constexpr auto kS1 = QuicSession::kS1;

std::atomic<std::uint32_t> g_quic_ready;
thread_local zv_log* g_log = nullptr;

class zv_quic final : public Carrier, private DatagramPath {
public:
    zv_quic(os::FileDescriptor socket, std::unique_ptr<QuicSession> session, bool ownAnchors)
        : DatagramPath(false),
          socket_(std::move(socket)),
          session_(std::move(session)),
          ownAnchors_(ownAnchors),
          voiceClass_(zv_net_set_vo(socket_.get())) {}

    ConnectionKind kind() const override { return ConnectionKind::quic; }

    int connectStep(zv_xc& xc, zv_conn_outcome& outcome) override {
        advanceConnect(0);
        outcome = failure_;
        if (state_ != State::ready) return state_ == State::pending ? 0 : -1;
        xc.vo = voiceClass_;
        xc.desc = formatted("QUIC (DATAGRAM ≤ %u Б, %s)", static_cast<unsigned>(kMaxQueueMessageBytes), "TLS 1.3");
        ++g_quic_ready;
        return 1;
    }

    zv_conn_outcome timeoutOutcome(double timeout_s) const override {
        return {.err = ETIMEDOUT,
                .text = formatted("QUIC: нет ready за %.1f с%s%s", timeout_s, waiting_.empty() ? "" : " — ",
                                  waiting_.c_str())};
    }

    int pump(zv_xc& xc, int wait_ms) override {
        if (state_ == State::pending) {
            advanceConnect(wait_ms);
        } else if (state_ == State::ready) {
            zv_dgq_poll(queue, zv_now());
            send(xc);
            readPackets(wait_ms);
            deliver(xc);
            send(xc);
            logPeriodicSummary();
        }
        // A break between pumps, as when the transport was attached, is told by the next one.
        if (brokeAfterReady_ && !breakLogged_) {
            breakLogged_ = true;
            zv_logf(log_, "QUIC: связь кончилась — %s", failure_.text.c_str());
        }
        return state_ == State::failed ? -1 : 0;
    }

    void attachTransport(zv_xc& xc) override {
        useTransport(*xc.tr);
        if (!session_->isOpen(kS1)) {
            if (session_->open(kS1)) {
                session_->write(kS1, {&kSecondStreamGreeting, 1});
            } else {
                fail(EIO, formatted("%s: группа не дала поток", "S1"));
            }
        }
        zv_tr_set_sinks(*xc.tr, xc.tx_s1, xc.dg_out, kSinkLimitBytes);
    }

    void beginClose(zv_xc& xc) override {
        reportUnsent(xc);
        if (inbox_.isPreambleDone()) logSummary("итог соединения");
        if (state_ != State::ready) return;
        session_->write(kS0, xc.tx.unread());
        if (session_->isOpen(kS1)) session_->write(kS1, xc.tx_s1.unread());
        session_->finishStreams();
    }

    bool closeStep(int wait_ms) override {
        if (state_ == State::ready) {
            writePackets();
            readPackets(wait_ms);
            static_cast<void>(session_->takeDatagrams());
            if (state_ == State::ready && !hasLingeredAfterFinals()) return false;
        }
        session_->close(libraryError_, zv_now(), packetSink());
        return true;
    }

    void closeAtOnce() override {
        if (state_ == State::ready) session_->close(libraryError_, zv_now(), packetSink());
    }

    int alive() const override { return -1; }

    zv_tcpinfo figures() const override {
        return {.valid = true,
                .srtt_ms = saturatingRound<std::int64_t>(queue.rtt.srtt),
                .rttvar_ms = saturatingRound<std::int64_t>(queue.rtt.rttvar),
                .retx_pkts = saturatingCast<std::int64_t>(queue.counters.retransmitted),
                .in_socket = unacknowledgedOnStreams()};
    }

    std::int64_t unacknowledgedBytes() const override {
        return unacknowledgedOnStreams() + static_cast<std::int64_t>(zv_dgq_unacked(queue));
    }

private:
    enum class State { pending, ready, failed };

    /// A relay that reads late loses what it has not read when the connection closes, so the
    /// group stays open a while after both streams' final sends have been acknowledged.
    bool hasLingeredAfterFinals() {
        if (!finalsDoneAt_) {
            if (unacknowledgedOnStreams() > 0) return false;
            finalsDoneAt_ = zv_now();
        }
        return zv_now() - *finalsDoneAt_ >= ticksFromSeconds(kLingerAfterFinalsSeconds);
    }

    std::int64_t unacknowledgedOnStreams() const {
        return static_cast<std::int64_t>(session_->unacknowledged(kS0) + session_->unacknowledged(kS1));
    }

    // Failures

    void fail(int error, std::string text) {
        if (state_ == State::failed) return;
        brokeAfterReady_ = state_ == State::ready;
        state_ = State::failed;
        failure_ = {.err = error, .text = std::move(text)};
    }

    void failInLibrary(int libraryError) {
        libraryError_ = libraryError;
        if (session_->tls().refusedCertificate()) {
            return fail(kErrorTlsRefused, formatted("QUIC: TLS: сертификат/имя/версия не приняты (%s)",
                                                    ownAnchors_ ? "свой корень" : "системное доверие"));
        }
        const bool isTls = session_->isTlsFailure(libraryError);
        int error = isTls ? kErrorTlsRefused : EIO;
        if (libraryError == NGTCP2_ERR_IDLE_CLOSE) error = ETIMEDOUT;
        if (libraryError == NGTCP2_ERR_DRAINING && !isTls) error = ECONNRESET;
        fail(error, formatted("QUIC: группа — отказ%s, ошибка %d",
                              isTls ? " (TLS: сертификат/имя/версия не приняты)" : "", error));
    }

    /// While connecting, the path may still come up; the reason is kept for the timeout to name.
    void noteSocketError(int error) {
        if (error == EAGAIN || error == EINTR || error == ENOBUFS) return;
        if (state_ == State::ready) return fail(error, formatted("QUIC: группа в ожидании, ошибка %d", error));
        waiting_ = formatted("QUIC: ожидание (waiting), ошибка %d (%s)", error, errnoText(error).c_str());
    }

    // Packets

    QuicSession::PacketSink packetSink() {
        return [this](ByteView packet) {
            if (::send(socket_.get(), packet.data(), packet.size(), 0) < 0) noteSocketError(errno);
        };
    }

    void writePackets() {
        if (state_ == State::failed) return;
        if (const int error = session_->transmit(zv_now(), packetSink())) failInLibrary(error);
    }

    void readPackets(int wait_ms) {
        if (wait_ms > 0 && state_ != State::failed) waitFor(socket_.get(), POLLIN, wait_ms);
        std::array<std::uint8_t, kReadChunkBytes> packet;
        for (int count = 0; count < kMaxPacketsPerPump && state_ != State::failed; ++count) {
            const ssize_t length = recv(socket_.get(), packet.data(), packet.size(), 0);
            if (length < 0) return noteSocketError(errno);
            if (const int error =
                    session_->receive(ByteView(packet).first(static_cast<std::size_t>(length)), zv_now())) {
                failInLibrary(error);
            }
        }
    }

    void advanceConnect(int wait_ms) {
        if (state_ != State::pending) return;
        writePackets();
        readPackets(wait_ms);
        writePackets();
        if (state_ != State::pending || !session_->isEstablished()) return;

        if (!session_->peerTakesDatagrams()) {
            fail(EIO, formatted("%s: нет (пир без DATAGRAM?), ошибка %d", "DATAGRAM", EIO));
        } else if (session_->open(kS0)) {
            state_ = State::ready;
        } else {
            waiting_ = formatted("рукопожатие QUIC есть, S0 %s, DATAGRAM %s", "не готов", "готов");
        }
    }

    // Sending

    bool canTransmit() const override {
        return state_ == State::ready && session_->unsentDatagrams() < kMaxUnsentDatagrams;
    }

    void transmit(ByteView message, TrafficClass, Ticks) override { session_->writeDatagram(message); }

    void sendStream(QuicSession::StreamIndex index, zv_buf& buffer) {
        const std::size_t inFlight = session_->unacknowledged(index);
        if (!session_->isOpen(index) || inFlight >= kStreamWindowBytes) return;
        const std::size_t length = std::min(buffer.size(), kStreamWindowBytes - inFlight);
        session_->write(index, buffer.unread().first(length));
        zv_buf_consume(buffer, length);
    }

    void send(zv_xc& xc) {
        if (state_ != State::ready) return;
        const Ticks now = zv_now();
        QueueMessage acknowledgement;
        // While the path is blocked, acknowledgements would only pile up behind one another.
        const bool mayAcknowledge = session_->unsentDatagrams() < 2 * kMaxUnsentDatagrams;
        if (const std::size_t length = mayAcknowledge ? zv_dgq_ack(queue, now, acknowledgement) : 0) {
            session_->writeDatagram(ByteView(acknowledgement).first(length));
        }
        sendRepairs(now);
        if (transport) sendRecords(xc.dg_out, xc.tx, now);
        sendStream(kS0, xc.tx);
        sendStream(kS1, xc.tx_s1);
        writePackets();
    }

    void reportUnsent(zv_xc& xc) {
        if (!transport) return;
        const Ticks now = zv_now();
        if (const unsigned lost = zv_dgq_flush_lost(queue, now) + reportSinkLost(xc.dg_out, now)) {
            zv_logf(log_,
                    "QUIC: соединение кончилось — %u датаграмм М/Ж без подтверждения отданы как потерянные (к досылке)",
                    lost);
        }
        transport = nullptr;
    }

    // Receiving

    void deliver(zv_xc& xc) {
        const Ticks now = zv_now();
        const std::size_t before = inbox_.s0_part.size() + inbox_.s1_part.size();
        session_->read(kS0, inbox_.s0_part);
        session_->read(kS1, inbox_.s1_part);
        const auto datagrams = session_->takeDatagrams();
        if (!datagrams.empty() || inbox_.s0_part.size() + inbox_.s1_part.size() > before) xc.t_rx = now;

        inbox_.sortStreams(xc);
        for (const ByteView message : datagrams) takeMessage(xc, message, now);
        if (session_->wasEndedByPeer(kS0)) fail(ECONNRESET, formatted("%s: поток закрыт релеем", "S0"));
    }

    void takeMessage(zv_xc& xc, ByteView message, Ticks now) {
        switch (ByteReader(message).u8()) {
        case kQueueProbe: zv_dgq_on_probe(queue, message, now); break;
        case kQueueAck: zv_dgq_on_ack(queue, message, now); break;
        default: inbox_.deliverDatagram(xc, takeData(message, now)); break;
        }
    }

    // The log

    void logPeriodicSummary() {
        const Ticks now = zv_now();
        if (!inbox_.isPreambleDone() || now < nextSummary_) return;
        if (nextSummary_ != 0) logSummary("за всё соединение (раз в 10 с)");
        nextSummary_ = now + ticksFromSeconds(kSummarySeconds);
    }

    void logSummary(const char* label) const {
        const zv_dgq::Counters& sent = queue.counters;
        const DatagramReceiver::Counters& received = queue.receiver.counters();
        if (sent.put == 0 && received.delivered == 0) return;
        zv_logf(log_,
                "QUIC %s: датаграмм отпр. %" PRIu64 " (повторов %" PRIu64 "), подтверждено %" PRIu64
                ", потеряно %" PRIu64 " (поздно %" PRIu64 ", срок ушёл до отправки %" PRIu64 "), принято %" PRIu64
                ", дублей %" PRIu64 ", старых %" PRIu64 ", ACK отпр./прин. %" PRIu64 "/%" PRIu64
                "; srtt %.1f мс (± %.1f); кусков MINUS/TAKE %" PRIu64 ", крупных Ч в S0 %" PRIu64
                "; окно %u (темп %.0f/с, min_rtt %.1f мс), ждали окна %" PRIu64,
                label, sent.put, sent.retransmitted, sent.acknowledged, sent.lost, sent.late, path.expired,
                received.delivered, received.duplicates, received.tooOldToCheck, received.acksSent, sent.acksReceived,
                queue.rtt.srtt, queue.rtt.rttvar, path.pieces, path.overflowed, queue.pacing.window, queue.pacing.rate,
                zv_dgq_min_rtt(queue), sent.windowRefusals);
    }

    os::FileDescriptor socket_;
    std::unique_ptr<QuicSession> session_;
    bool ownAnchors_;
    int voiceClass_;
    zv_log* log_ = g_log;
    State state_ = State::pending;
    zv_conn_outcome failure_;
    int libraryError_ = 0;
    bool brokeAfterReady_ = false; ///< A failure that ended a ready connection, rather than its connect.
    bool breakLogged_ = false;
    std::string waiting_; ///< Why the connect is still pending.
    QuicInbox inbox_;
    Ticks nextSummary_ = 0;
    std::optional<Ticks> finalsDoneAt_;
};

} // namespace

void zv_quic_set_log(zv_log* log) {
    g_log = log;
}

zv_xt_counts zv_xt_get() {
    return {.quic_ready = g_quic_ready};
}

int zv_quic_connect(std::string_view target, zv_xc& xc, const zv_tls_opt* opt) {
    zv_xc_close(xc);
    const auto parsed = zv_ln_parse(target);
    if (!parsed) return failWith(EINVAL);
    if (opt && opt->ru) return failWith(EPROTONOSUPPORT);
    const std::string caPath = opt ? opt->ca_path : "";
    TlsCredentials anchors = trustFor(caPath);
    if (!anchors) return failWith(ENOENT);

    os::FileDescriptor socket = openUdpSocket();
    if (!socket || zv_nwc_iface_apply(socket.get()) < 0) return failWith(EIO);
    if (const int error = startConnect(socket.get(), parsed->address)) return failWith(error);

    const QuicSession::Addresses addresses{localAddressOf(socket.get()).value_or(sockaddr_in{}), parsed->address};
    auto session = QuicSession::client(TlsSession::client(TlsSession::Flavour::quic, std::move(anchors), parsed->host),
                                       addresses, zv_now());
    if (!session) return failWith(EIO);
    return startConnection(xc, target,
                           std::make_unique<zv_quic>(std::move(socket), std::move(session), !caPath.empty()));
}

} // namespace zv
