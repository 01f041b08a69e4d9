#include "engine/link/connect.h"
#include "engine/link/network_fingerprint.h"
#include "engine/link/node_probe.h"
#include "engine/link/quic_inbox.h"
#include "engine/link/restricted_region.h"
#include "engine/link/sockets.h"
#include "engine/link/stack_chooser.h"
#include "engine/link/target.h"
#include "engine/link/transport.h"
#include "engine/link/trust_anchors.h"
#include "engine/wire/audio_frames.h"
#include "os/files.h"
#include "standins/link_end/listener.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/link/relayed_pair.h"
#include "support/log/captured_log.h"
#include "support/system/child_process.h"
#include "support/system/namespaces.h"
#include "support/system/scoped_variable.h"
#include "support/tls/test_ca.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <array>
#include <future>
#include <memory>
#include <thread>

namespace zv {
namespace {

using standin::Relay;
using test::addressOf;
using test::Bytes;
using test::TestCa;

zv_tls_opt trusting(const TestCa& authority = TestCa::shared()) {
    return {.on = true, .ca_path = authority.file()};
}

/// The outcome's errno is 0 once connected.
zv_conn_outcome connect(zv_xc& xc, const std::string& target, int kind, const zv_tls_opt& tls, int stack = ZV_NET_NW,
                        double timeoutSeconds = 60) {
    if (zv_xc_connect_tr(stack, target, xc, &tls, kind) < 0) return {.err = errno};
    zv_conn_outcome outcome;
    while (zv_xc_connect_step(xc, zv_now(), &outcome, timeoutSeconds) == 0) zv_xc_pump(xc, 2);
    return outcome;
}

TEST(Connection, CarriesEveryClassOverEveryTransportAndShowsTheRelayOnlyEnvelopes) {
    const std::pair<int, int> transports[] = {
        {ZV_XT_TCP, ZV_XT_TCP}, {ZV_XT_TCP_PLAIN, ZV_XT_TCP}, {ZV_XT_QUIC, ZV_XT_QUIC}, {ZV_XT_TCP, ZV_XT_QUIC}};
    for (const auto& [producerKind, performerKind] : transports) {
        SCOPED_TRACE(std::string(zv_xt_name(producerKind)) + " and " + zv_xt_name(performerKind));
        Relay relay(test::relayOptions());
        test::RelayedPair pair(relay, producerKind, performerKind);
        ASSERT_TRUE(pair.link());

        standin::LinkEnd& performer = pair.performer.end;
        for (std::uint32_t seq = 0; seq < 40; ++seq)
            performer.send(kClassResend, test::frameOf(FrameType::rsdata, 30000, seq));
        performer.send(kClassService, test::frameOf(FrameType::stat, 1500));
        performer.send(kClassTake, test::takeFrame(1000, 200));
        pair.producer.end.send(kClassControl, test::frameOf(FrameType::control, 70000, 3));
        const std::size_t takePieces = performerKind == ZV_XT_QUIC ? 2 : 1;
        ASSERT_TRUE(pair.pumpUntil(
            [&] { return pair.producer.received.size() == 41 + takePieces && pair.performer.received.size() == 1; }));

        EXPECT_EQ(pair.performer.received[0].payload, Bytes(70000, 3));
        std::uint8_t nextResend = 0;
        for (const auto& frame : pair.producer.received) {
            if (frame.type == FrameType::rsdata) EXPECT_EQ(frame.payload, Bytes(30000, nextResend++));
        }
        EXPECT_EQ(pair.producer.count(FrameType::take), takePieces);
        EXPECT_EQ(relay.observed().frameTypes, (std::set{32U, 33U}));

        performer.send(kClassControl, test::frameOf(FrameType::bye, 4));
        performer.cut();
        ASSERT_TRUE(pair.pumpUntil([&] { return pair.producer.end.status().links == 2; }));
        EXPECT_EQ(pair.producer.count(FrameType::bye), 1U) << "the last frame outlives the close";
    }
}

TEST(Connection, StaysOpenAfterItsLastFrameUntilARelayThatReadsLateHasReadIt) {
    Relay relay(test::relayOptions());
    test::RelayedPair pair(relay, ZV_XT_QUIC, ZV_XT_QUIC);
    ASSERT_TRUE(pair.link());
    relay.setFaults({.quicReadEveryMs = 500});

    pair.performer.end.send(kClassControl, test::frameOf(FrameType::bye, 4));
    pair.performer.end.cut();
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.producer.end.status().links == 2; }));
    EXPECT_EQ(pair.producer.count(FrameType::bye), 1U);
}

TEST(Connection, CutsAPackedTakeIntoDatagramsOverQuic) {
    Relay relay(test::relayOptions());
    test::RelayedPair pair(relay, ZV_XT_QUIC, ZV_XT_QUIC);
    ASSERT_TRUE(pair.link());
    const Bytes block(2500, 7);
    Bytes frame(kMaxAudioFrameBytes);
    frame.resize(zv_enc_audio(frame, FrameType::take, 0, {.frames = 1024, .codec = ZV_CODEC_LLC, .packed = block}));
    pair.performer.end.send(kClassTake, frame);
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.producer.received.size() == 3; }));

    std::multiset<std::size_t> parts;
    for (const auto& piece : pair.producer.received)
        parts.insert(piece.payload.size() - kTakeHeadBytes - kPackedHeadBytes);
    EXPECT_EQ(parts, (std::multiset<std::size_t>{374, 1063, 1063}));
}

TEST(Connection, AcceptsOnlyACertificateForTheHostFromTheGivenAuthority) {
    const TestCa stranger;
    const auto expired = TestCa::shared().issue({"127.0.0.1"}, TestCa::Validity::expired);
    const Relay good(test::relayOptions());
    const Relay otherName(test::relayOptions({"relay.example.test"}));
    const Relay outOfDate({.certificatePem = expired.certificatePem, .keyPem = expired.keyPem});
    const struct {
        const char* what;
        const Relay& relay;
        zv_tls_opt tls;
        int expected;
    } cases[] = {
        {"trusted", good, trusting(), 0},
        {"another authority", good, trusting(stranger), kErrorTlsRefused},
        {"the system's trust", good, {.on = true}, kErrorTlsRefused},
        {"another name", otherName, trusting(), kErrorTlsRefused},
        {"expired", outOfDate, trusting(), kErrorTlsRefused},
        {"no anchor file", good, {.on = true, .ca_path = "/nonexistent"}, ENOENT},
    };
    for (const int kind : {ZV_XT_TCP, ZV_XT_QUIC}) {
        for (const auto& c : cases) {
            zv_xc xc;
            const zv_conn_outcome outcome = connect(xc, addressOf(c.relay), kind, c.tls);
            EXPECT_EQ(outcome.err, c.expected) << zv_xt_name(kind) << ", " << c.what << ": " << outcome.text;
            EXPECT_EQ(zv_xc_is_open(xc), c.expected == 0);
        }
    }
}

TEST(Connection, UsesTls12AndFewConnectsTowardsTheRestrictedRegion) {
    if (!test::inOwnNamespaces()) return; // For a process of its own: the limit is process-wide.
    const Relay relay(test::relayOptions());
    zv_xc xc;
    ASSERT_EQ(connect(xc, addressOf(relay), ZV_XT_AUTO, trusting()).err, 0);
    EXPECT_TRUE(zv_nwc_tls_desc(xc).starts_with("TLS 1.3, ") && zv_nwc_tls_desc(xc).find("_SHA") != std::string::npos)
        << zv_nwc_tls_desc(xc);
    EXPECT_EQ(xc.vo, kVoiceClassSet);
    EXPECT_EQ(zv_xc_peer_ip4(xc), "127.0.0.1");

    zv_tls_opt restricted = trusting();
    restricted.ru = true;
    ASSERT_EQ(connect(xc, addressOf(relay), ZV_XT_QUIC, restricted).err, 0);
    EXPECT_EQ(zv_xc_kind(xc), ConnectionKind::stream);
    EXPECT_TRUE(zv_nwc_tls_desc(xc).starts_with("TLS 1.2, ? (0xc")) << zv_nwc_tls_desc(xc);

    for (const double ms : {0, 1000, 2000}) EXPECT_EQ(zv_tls_ru_take("ru.test:443", test::atMs(ms)), 0);
    EXPECT_EQ(zv_tls_ru_take("ru.test:8443", test::atMs(4000)), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_DOUBLE_EQ(zv_tls_ru_wait("ru.test:443", test::atMs(4000)), 6);
    EXPECT_EQ(zv_tls_ru_wait("other.test:443", test::atMs(4000)), 0);
    EXPECT_EQ(zv_tls_ru_take("ru.test:443", test::atMs(10000)), 0);
}

TEST(Connection, SaysWhyAConnectFailed) {
    Relay::Options options = test::relayOptions();
    options.quicDatagrams = false;
    const Relay relay(options);
    const os::FileDescriptor silent = standin::listenTcp("127.0.0.1", 0);
    const std::string silentTarget = "127.0.0.1:" + std::to_string(standin::portOf(silent));
    zv_xc xc;

    EXPECT_EQ(connect(xc, "127.0.0.1:1", ZV_XT_TCP_PLAIN, {}, ZV_NET_BSD).err, ECONNREFUSED);
    EXPECT_EQ(connect(xc, "127.0.0.1:1", ZV_XT_TCP, trusting()).err, ECONNREFUSED);
    EXPECT_EQ(connect(xc, "127.0.0.1:0", ZV_XT_TCP, trusting()).err, EINVAL);
    EXPECT_EQ(connect(xc, silentTarget, ZV_XT_TCP, trusting(), ZV_NET_NW, 0.1).text, "нет ready за 0.1 с");
    EXPECT_TRUE(connect(xc, "127.0.0.1:1", ZV_XT_QUIC, trusting(), ZV_NET_NW, 0.1)
                    .text.starts_with("QUIC: нет ready за 0.1 с — QUIC: ожидание"));
    EXPECT_TRUE(connect(xc, addressOf(relay), ZV_XT_QUIC, trusting()).text.starts_with("DATAGRAM: нет"));
    const test::ScopedVariable pinned("ZV_NW_IFACE", "absent0");
    EXPECT_EQ(connect(xc, addressOf(relay), ZV_XT_TCP, trusting()).err, EIO);
}

TEST(Connection, AQuicRelayThatRefusesTheSecondStreamEndsTheLinkAndSaysWhy) {
    Relay::Options options = test::relayOptions();
    options.quicStreams = 1;
    const Relay relay(options);
    const test::CapturedLog log;
    zv_quic_set_log(log.get());
    zv_xc xc;
    ASSERT_EQ(connect(xc, addressOf(relay), ZV_XT_QUIC, trusting()).err, 0);

    zv_tr transport;
    zv_tr_init(transport, nullptr, nullptr);
    zv_tr_up(transport, xc.tx, kSinkLimitBytes);
    zv_xc_attach_tr(xc, &transport);
    EXPECT_EQ(transport.sink_b, &xc.dg_out) << "the datagram path is attached though the stream was refused";
    EXPECT_EQ(zv_xc_pump(xc, 0), -1);
    EXPECT_EQ(zv_xc_pump(xc, 0), -1);
    EXPECT_EQ(log.count("QUIC: связь кончилась — S1: группа не дала поток"), 1) << log.text();
    zv_xc_close(xc);
    zv_tr_free(transport);
    zv_quic_set_log(nullptr);
}

TEST(Connection, SaysThatTheVoiceClassWasAskedForEvenWhenARequestFailedWithoutAReason) {
    EXPECT_EQ(zv_net_set_vo(-1), -EBADF);
    EXPECT_EQ(voiceClassFailure(EBADF), -EBADF);
    EXPECT_EQ(voiceClassFailure(0), kVoiceClassUnknown);
}

TEST(Connection, ReadsTheWholeOfALongTargetAndDefaultsThePort) {
    const std::string host = std::string(60, 'a') + ".long-name.test";
    if (!test::inOwnNamespaces({{host, "127.0.0.5"}})) return;
    const os::FileDescriptor listener = standin::listenTcp("127.0.0.5", 47811);
    for (const std::string& target : {host + ":47811", host}) {
        zv_xc xc;
        EXPECT_EQ(connect(xc, target, ZV_XT_TCP_PLAIN, {}, ZV_NET_BSD).err, 0);
        EXPECT_EQ(xc.peer.size(), 63U);
        EXPECT_EQ(zv_xc_alive(xc), 1);
    }
}

TEST(Connection, APlainStreamWhosePeerReadsLateDeliversEveryByteInOrder) {
    const os::FileDescriptor listener = standin::listenTcp("127.0.0.1", 0);
    zv_xc xc;
    for (const int stack : {ZV_NET_NW, ZV_NET_BSD}) {
        SCOPED_TRACE(stack);
        ASSERT_EQ(connect(xc, "127.0.0.1:" + std::to_string(standin::portOf(listener)), ZV_XT_TCP_PLAIN, {}, stack).err,
                  0);
        // Far more than the send window and the peer's buffer hold, so that most of it waits its turn.
        Bytes sent(6 * 1024 * 1024);
        for (std::size_t at = 0; at < sent.size(); ++at) sent[at] = static_cast<std::uint8_t>(at * 7 + at / 4093);
        zv_buf_put(xc.tx, sent);
        for (int round = 0; round < 20; ++round) ASSERT_EQ(zv_xc_pump(xc, 1), 0);
        ASSERT_FALSE(xc.tx.empty());

        os::FileDescriptor peer;
        ASSERT_TRUE(test::waitUntil([&] { return static_cast<bool>(peer = standin::acceptNext(listener)); }));
        Bytes received;
        ASSERT_TRUE(test::waitUntil([&] {
            zv_xc_pump(xc, 1);
            std::uint8_t chunk[65536];
            for (ssize_t count; (count = ::recv(peer.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
                received.insert(received.end(), chunk, chunk + count);
            return received.size() >= sent.size();
        }));
        EXPECT_TRUE(received == sent);
        zv_xc_close(xc);
    }
}

/// A listener whose peers take little at a time, so that the kernel soon holds back what it is given.
os::FileDescriptor listenSlowly() {
    os::FileDescriptor listener = standin::listenTcp("127.0.0.1", 0);
    const int small = 4096;
    EXPECT_EQ(::setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    return listener;
}

TEST(Connection, APlainStreamTakesWhatFitsItsWindowAndDeliversItAfterAClose) {
    const os::FileDescriptor listener = listenSlowly();
    zv_xc xc;
    ASSERT_EQ(connect(xc, "127.0.0.1:" + std::to_string(standin::portOf(listener)), ZV_XT_TCP_PLAIN, {}).err, 0);

    // Within the send window, but more than the kernel takes while the peer reads nothing.
    Bytes sent(static_cast<std::size_t>(zv_tr_sndbuf(nullptr)) - 10000);
    for (std::size_t at = 0; at < sent.size(); ++at) sent[at] = static_cast<std::uint8_t>(at * 13 + at / 4099);
    zv_buf_put(xc.tx, sent);
    ASSERT_EQ(zv_xc_pump(xc, 0), 0);
    EXPECT_TRUE(xc.tx.empty()) << xc.tx.size() << " bytes within the window were left for the transport";
    zv_xc_close(xc);

    os::FileDescriptor peer;
    ASSERT_TRUE(test::waitUntil([&] { return static_cast<bool>(peer = standin::acceptNext(listener)); }));
    Bytes received;
    ASSERT_TRUE(test::waitUntil([&] {
        std::uint8_t chunk[65536];
        ssize_t count = 0;
        while ((count = ::recv(peer.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            received.insert(received.end(), chunk, chunk + count);
        return count == 0 || (count < 0 && errno != EAGAIN);
    }));
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

TEST(Connection, CountsWhatThePeerHasNotAcknowledgedAsTheKernelDoesAfterEachWriteAndDrain) {
    // A peer whose buffer fills long before the sender's, so that the kernel holds bytes back while it reads nothing.
    const os::FileDescriptor listener = listenSlowly();
    zv_xc xc;
    ASSERT_EQ(connect(xc, "127.0.0.1:" + std::to_string(standin::portOf(listener)), ZV_XT_TCP_PLAIN, {}).err, 0);
    os::FileDescriptor peer;
    ASSERT_TRUE(test::waitUntil([&] { return static_cast<bool>(peer = standin::acceptNext(listener)); }));

    // Everything that left `tx` and is neither read by the peer nor waiting in its buffer, which its kernel has
    // acknowledged, is still ours to account for: in the carrier's outbox or unacknowledged in our kernel.
    std::size_t given = 0;
    std::size_t read = 0;
    const auto expected = [&] {
        int queued = 0;
        EXPECT_EQ(::ioctl(peer.get(), FIONREAD, &queued), 0);
        return static_cast<std::int64_t>(given - xc.tx.size() - read) - queued;
    };
    const auto settlesAtExpected = [&] {
        return test::waitUntil([&] {
            zv_xc_pump(xc, 1);
            return zv_xc_unacked(xc) == expected();
        });
    };
    const auto drain = [&] {
        std::uint8_t chunk[65536];
        for (ssize_t count; (count = ::recv(peer.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
            read += static_cast<std::size_t>(count);
    };

    ASSERT_TRUE(settlesAtExpected());
    EXPECT_EQ(zv_xc_unacked(xc), 0);
    // Each write after the kernel was found to hold nothing must be counted again.
    for (const std::size_t bytes : {std::size_t{300000}, std::size_t{70000}}) {
        SCOPED_TRACE(bytes);
        zv_buf_put(xc.tx, Bytes(bytes, 5));
        given += bytes;
        ASSERT_EQ(zv_xc_pump(xc, 0), 0);
        EXPECT_GT(zv_xc_unacked(xc), 0);
        ASSERT_TRUE(settlesAtExpected()) << zv_xc_unacked(xc) << " against " << expected();
        ASSERT_TRUE(test::waitUntil([&] {
            drain();
            zv_xc_pump(xc, 1);
            return xc.tx.empty() && zv_xc_unacked(xc) == expected() && expected() == 0;
        })) << zv_xc_unacked(xc)
            << " against " << expected();
    }
    EXPECT_EQ(read, given);
    zv_xc_close(xc);
}

/// While it lives no descriptor can be made: the lowest free number is the limit.
class NoDescriptorLeft {
public:
    explicit NoDescriptorLeft(int open) {
        const int lowestFree = ::dup(open);
        if (lowestFree < 0) return;
        ::close(lowestFree);
        if (::getrlimit(RLIMIT_NOFILE, &usual_) != 0) return;
        rlimit full = usual_;
        full.rlim_cur = static_cast<rlim_t>(lowestFree);
        holds_ = ::setrlimit(RLIMIT_NOFILE, &full) == 0;
    }
    ~NoDescriptorLeft() {
        if (holds_) ::setrlimit(RLIMIT_NOFILE, &usual_);
    }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

    [[nodiscard]] bool holds() const { return holds_; }

private:
    rlimit usual_{};
    bool holds_ = false;
};

TEST(SocketWait, AnswersAsPollDoesThroughAConnectionsLife) {
    const os::FileDescriptor listener = standin::listenTcp("127.0.0.1", 0);
    const os::FileDescriptor socket = openTcpSocket();
    ASSERT_TRUE(socket);
    ASSERT_EQ(startConnect(socket.get(), socketAddress(in_addr{htonl(INADDR_LOOPBACK)}, standin::portOf(listener))), 0);
    SocketWait waiting(socket.get());
    const auto expectSame = [&](short events, int wait_ms, int expected) {
        SCOPED_TRACE(events);
        const int answer = waiting.wait(events, wait_ms);
        EXPECT_EQ(answer, waitFor(socket.get(), events, 0));
        EXPECT_EQ(answer, expected);
    };
    ASSERT_EQ(waiting.wait(POLLOUT, 10'000), POLLOUT);
    os::FileDescriptor peer;
    ASSERT_TRUE(test::waitUntil([&] { return static_cast<bool>(peer = standin::acceptNext(listener)); }));

    // What is watched changes from one wait to the next, as it does when the outbox fills and empties.
    expectSame(POLLIN, 1, 0);
    expectSame(POLLIN | POLLOUT, 1, POLLOUT);
    expectSame(POLLIN, 0, 0);

    // Bytes that come during a wait end it.
    std::thread sender([&] { EXPECT_EQ(::send(peer.get(), "abc", 3, 0), 3); });
    EXPECT_EQ(waiting.wait(POLLIN, 60'000), POLLIN);
    sender.join();
    expectSame(POLLIN, 1, POLLIN);
    expectSame(POLLIN | POLLOUT, 1, POLLIN | POLLOUT);
    expectSame(POLLIN | POLLRDHUP, 1, POLLIN);
    zv_buf received;
    EXPECT_EQ(readAvailable(socket.get(), received).bytes, 3U);
    expectSame(POLLIN, 1, 0);

    // A peer that closes makes the socket readable, and one that resets it hangs it up with an error.
    ASSERT_EQ(::shutdown(peer.get(), SHUT_WR), 0);
    EXPECT_EQ(waiting.wait(POLLIN | POLLRDHUP, 60'000), POLLIN | POLLRDHUP);
    expectSame(POLLIN | POLLRDHUP, 1, POLLIN | POLLRDHUP);
    const linger reset{.l_onoff = 1, .l_linger = 0};
    ASSERT_EQ(::setsockopt(peer.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    peer.reset();
    ASSERT_TRUE(test::waitUntil([&] { return (waiting.wait(POLLIN, 1) & POLLHUP) != 0; }));
    expectSame(POLLIN, 1, POLLIN | POLLERR | POLLHUP);
}

// Where no descriptor is left for a wait set, the socket is waited for with poll, with the same answers.
TEST(SocketWait, WaitsWithPollWhereNoWaitSetCanBeMade) {
    const os::FileDescriptor listener = standin::listenTcp("127.0.0.1", 0);
    const os::FileDescriptor socket = openTcpSocket();
    ASSERT_TRUE(socket);
    ASSERT_EQ(startConnect(socket.get(), socketAddress(in_addr{htonl(INADDR_LOOPBACK)}, standin::portOf(listener))), 0);
    ASSERT_EQ(waitFor(socket.get(), POLLOUT, 10'000), POLLOUT);
    os::FileDescriptor peer;
    ASSERT_TRUE(test::waitUntil([&] { return static_cast<bool>(peer = standin::acceptNext(listener)); }));

    SocketWait waiting(socket.get());
    std::array<int, 2> answers{};
    {
        // The sender starts while descriptors can still be made, since a thread's start may need one (the sanitizers'
        // checks of memory do), and sends once the wait below has begun.
        std::promise<void> started;
        std::promise<void> go;
        std::thread sender([&peer, &started, went = go.get_future()] {
            started.set_value();
            went.wait();
            EXPECT_EQ(::send(peer.get(), "abc", 3, 0), 3);
        });
        const auto letGoAndJoin = [&go](std::thread* thread) {
            try {
                go.set_value();
            } catch (const std::future_error&) { // Let go already.
            }
            thread->join();
        };
        const std::unique_ptr<std::thread, decltype(letGoAndJoin)> joined(&sender, letGoAndJoin);
        started.get_future().wait();
        const NoDescriptorLeft full(socket.get());
        ASSERT_TRUE(full.holds());
        ASSERT_LT(::epoll_create1(EPOLL_CLOEXEC), 0);
        answers[0] = waiting.wait(POLLIN | POLLOUT, 1);
        go.set_value();
        answers[1] = waiting.wait(POLLIN, 60'000);
    }
    EXPECT_EQ(answers, (std::array<int, 2>{POLLOUT, POLLIN}));
    EXPECT_EQ(waiting.wait(POLLIN, 1), POLLIN);
}

// What a read of each socket would find, without taking it; it does take a pending error.
bool holdsSomething(int socket) {
    std::uint8_t byte = 0;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 || errno != EAGAIN;
}

os::FileDescriptor loopbackUdp() {
    os::FileDescriptor socket = openUdpSocket();
    const sockaddr_in address = socketAddress(in_addr{htonl(INADDR_LOOPBACK)}, 0);
    EXPECT_EQ(::bind(socket.get(), asGeneric(address), sizeof address), 0);
    return socket;
}

sockaddr_in addressOfSocket(int socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    EXPECT_EQ(::getsockname(socket, asGeneric(address), &size), 0);
    return address;
}

TEST(ReadySet, AnswersForEachSocketWhatAReadWouldFindThroughDatagramsErrorsAndReplacedSockets) {
    os::FileDescriptor first = loopbackUdp();
    const os::FileDescriptor second = loopbackUdp();
    const os::FileDescriptor sender = loopbackUdp();
    const auto sendTo = [&](int socket) {
        const sockaddr_in to = addressOfSocket(socket);
        ASSERT_EQ(::sendto(sender.get(), "x", 1, 0, asGeneric(to), sizeof to), 1);
    };
    const auto take = [](int socket) {
        std::uint8_t byte = 0;
        while (::recv(socket, &byte, 1, MSG_DONTWAIT) >= 0) {}
    };
    ReadySet ready;
    ready.watch(0, first.get());
    ready.watch(1, second.get());
    // The set's answer first: the looks that check it take a pending error.
    const auto expectAsAReadFinds = [&](std::uint32_t expected) {
        const std::uint32_t answer = ready.ask();
        EXPECT_EQ(answer, expected);
        EXPECT_EQ((answer & 1U) != 0, holdsSomething(first.get()));
        EXPECT_EQ((answer & 2U) != 0, holdsSomething(second.get()));
    };

    expectAsAReadFinds(0);
    sendTo(first.get());
    expectAsAReadFinds(1);
    sendTo(second.get());
    sendTo(second.get());
    expectAsAReadFinds(3);
    take(first.get());
    expectAsAReadFinds(2);
    take(second.get());
    expectAsAReadFinds(0);

    // A datagram to a port where nobody listens comes back as an error on the socket, which a read reports.
    os::FileDescriptor closed = loopbackUdp();
    const sockaddr_in nobody = addressOfSocket(closed.get());
    closed.reset();
    ASSERT_EQ(::connect(first.get(), asGeneric(nobody), sizeof nobody), 0);
    ASSERT_EQ(::send(first.get(), "x", 1, 0), 1);
    expectAsAReadFinds(1);
    expectAsAReadFinds(0);

    // A rebind's new socket takes the old one's key; what still reaches the old one no longer counts.
    os::FileDescriptor replaced = std::exchange(first, loopbackUdp());
    ready.watch(0, first.get());
    sendTo(replaced.get());
    EXPECT_EQ(ready.ask(), 0U);
    sendTo(first.get());
    expectAsAReadFinds(1);
    replaced.reset();
    EXPECT_EQ(ready.ask(), 1U);
    ready.watch(1, -1);
    sendTo(second.get());
    EXPECT_EQ(ready.ask(), 1U);
}

// Where no descriptor is left for the set, every socket watched may have something.
TEST(ReadySet, AnswersEverySocketWhereNoSetCanBeMade) {
    const os::FileDescriptor socket = loopbackUdp();
    ReadySet ready;
    {
        const NoDescriptorLeft full(socket.get());
        ASSERT_TRUE(full.holds());
        ready.watch(2, socket.get());
    }
    EXPECT_EQ(ready.ask(), 4U);
    ready.watch(0, socket.get());
    EXPECT_EQ(ready.ask(), 5U);
}

TEST(StackChooser, AlternatesOnlyInAutomaticMode) {
    for (const auto& [mode, expected] : {std::pair("auto", ZV_NET_BSD), {"nw", ZV_NET_NW}, {"bsd", ZV_NET_BSD}}) {
        zv_netpath chooser;
        zv_np_init(chooser, zv_net_mode_parse(mode));
        zv_np_result(chooser, false);
        zv_np_result(chooser, true);
        EXPECT_EQ(chooser.last_ok, expected) << mode;
    }
    EXPECT_EQ(zv_net_mode_parse("NW"), -1);
    EXPECT_EQ(zv_xt_parse("QUIC"), -1);
}

TEST(TrustAnchors, TakesAFileWholeOrNotAtAll) {
    const std::string pem = TestCa::shared().pem();
    std::string damaged = pem;
    damaged[100] = '*';
    EXPECT_TRUE(zv_pem_certs(TestCa::shared().issue({"a.test"}).keyPem + pem));
    for (const std::string& text : {std::string(), pem + damaged, pem + "-----BEGIN CERTIFICATE-----\nAAAA",
                                    pem + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"}) {
        EXPECT_FALSE(zv_pem_certs(text));
    }
    const test::TempFolder folder;
    for (const std::size_t size : {65535, 65536}) {
        ASSERT_FALSE(os::writeFileAtomically(folder / "ca.pem", pem + std::string(size - pem.size(), '\n')));
        EXPECT_EQ(zv_nwc_tls_anchors(folder / "ca.pem") != nullptr, size == 65535);
    }
}

TEST(QuicInbox, HoldsFramesBackUntilTheReplyLineIsThrough) {
    zv_xc xc;
    QuicInbox inbox;
    zv_buf_put(inbox.s0_part, asBytes("ZOLVANE-RE"));
    zv_buf_put(inbox.s1_part, asBytes("O"));
    zv_buf_put(inbox.s1_part, test::frameOf(FrameType::rsdata, 9, 1));
    inbox.sortStreams(xc);
    inbox.deliverDatagram(xc, test::frameOf(FrameType::ping, 8, 2));
    zv_buf_put(inbox.s0_part, asBytes("LAY OK\nZVN"));
    inbox.sortStreams(xc);

    std::string reason;
    EXPECT_EQ(zv_relay_ok(xc.rx, reason), kRelayPaired);
    EXPECT_EQ(test::drainSeqs(xc.rx), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(xc.rx.empty());
}

TEST(NodeProbe, MeasuresSeveralNodesAtOnce) {
    Relay::Options oldOptions = test::relayOptions();
    oldOptions.isOld = true;
    const Relay current(test::relayOptions());
    const Relay old(oldOptions);
    std::vector<zv_np_res> nodes{
        {"new", addressOf(current)}, {"old", addressOf(old)}, {"gone", "127.0.0.1:1"}, {"q\"\t", "no port"}};
    EXPECT_EQ(zv_np_run(nodes, test::kRelayToken, 60000, TestCa::shared().file(), 0, 1), 2);

    EXPECT_TRUE(nodes[0].ok && nodes[0].rtt_ms > 0 && nodes[0].jit_ms >= 0);
    EXPECT_TRUE(zv_np_json(nodes[0]).ends_with(
        R"("loss":0.000,"sent":16,"got":16,"rnode":"test-1","tok":"ok","peers":"0","why":""})"));
    EXPECT_TRUE(nodes[1].ok && nodes[1].old && nodes[1].rtt_ms == nodes[1].setup_ms / 2);
    EXPECT_TRUE(nodes[2].why.starts_with("failed"));
    EXPECT_EQ(zv_np_json(nodes[3]),
              R"({"node":"q\" ","addr":"no port","ok":0,"old":0,"setup_ms":-1.0,"rtt_ms":-1.0,"jit_ms":-1.0,)"
              R"("loss":0.000,"sent":0,"got":0,"rnode":"-","tok":"-","peers":"-","why":"адрес «no port» не принят"})");
    EXPECT_EQ(zv_np_parse_head("ZOLVANE-RELAY PROBE 1 eu-1 yes 3", nodes[0]), -1);

    // A refused certificate's text runs past what a result keeps; it is cut between characters.
    const Relay otherName(test::relayOptions({"relay.example.test"}));
    zv_xc xc;
    const std::string refusal = connect(xc, addressOf(otherName), ZV_XT_TCP, trusting()).text;
    ASSERT_GT(refusal.size(), 95U);
    nodes = {{"other name", addressOf(otherName)}};
    EXPECT_EQ(zv_np_run(nodes, "", 60000, TestCa::shared().file(), 0, 0), 0);
    EXPECT_TRUE(nodes[0].why.size() > 90 && nodes[0].why.size() <= 95 && refusal.starts_with(nodes[0].why) &&
                (static_cast<unsigned char>(refusal[nodes[0].why.size()]) & 0xC0) != 0x80)
        << nodes[0].why;

    const os::FileDescriptor silent = standin::listenTcp("127.0.0.1", 0);
    nodes = {{"silent", "127.0.0.1:" + std::to_string(standin::portOf(silent))}};
    EXPECT_EQ(zv_np_run(nodes, "", 50, TestCa::shared().file(), 0, 0), 0);
    EXPECT_EQ(nodes[0].why, "не соединился за срок");
}

TEST(NetworkFingerprint, NamesTheDefaultGateway) {
    if (!test::inOwnNamespaces()) return;
    EXPECT_EQ(zv_netfp(), "none");
    const test::NetworkNamespace router;
    test::joinByVeth({"lan0", "10.7.0.2/24"}, router, {"lan1", "10.7.0.1/24"});
    test::mustRun({"ip", "route", "add", "default", "dev", "lan0"});
    EXPECT_EQ(zv_netfp(), "gw=-/if=lan0");
    test::mustRun({"ip", "route", "replace", "default", "via", "10.7.0.1"});
    EXPECT_EQ(zv_netfp(), "gw=10.7.0.1/if=lan0");
    test::mustRun({"ip", "neigh", "add", "10.7.0.1", "lladdr", "02:00:00:00:00:0a", "dev", "lan0"});
    EXPECT_EQ(zv_netfp(), "gw=10.7.0.1/02:00:00:00:00:0a");
}

} // namespace
} // namespace zv
