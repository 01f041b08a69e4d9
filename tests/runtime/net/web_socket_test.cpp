#include "runtime/net/web_socket.h"

#include "runtime/net/net_testing.h"
#include "runtime/net/web_socket_handshake.h"
#include "support/basics/build_paths.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"
#include "support/system/child_process.h"

#include <QElapsedTimer>
#include <QTcpServer>

namespace zv {
namespace {

using test::await;
using test::failsWith;
using Code = NetError::Code;

template <class Error>
Error endOf(WebSocket& socket) {
    try {
        await(socket.receive());
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error("a message came instead");
}

class WebSocketClient : public testing::Test {
protected:
    void SetUp() override {
        test::trustTestCa();
        ASSERT_TRUE(server.waitForOutput("listening")) << server.errors();
    }

    [[nodiscard]] HttpRequest request(const QString& path) const {
        return {QUrl("wss://127.0.0.1:" + QString::number(std::stoi(server.output())) + path)};
    }

    bool serverSays(const std::string& text) {
        return test::spinUntil([&] { return server.output().find(text) != std::string::npos; });
    }

    test::TestCertificate certificate = test::TestCa::shared().issue({"127.0.0.1"});
    test::ChildProcess server{{"/usr/bin/python3", test::sourcePath("tests/runtime/net/web_socket_server.py"),
                               certificate.certificateFile, certificate.keyFile}};
    test::ManualClock clock;
    HttpSession session{.clock = &clock};
};

TEST_F(WebSocketClient, CarriesMessagesBothWaysAndSendsItsLastOneAfterItIsGone) {
    {
        WebSocket socket(session, request("/echo"));
        const QString large(300'000, u'я');
        socket.send("sent before the upgrade");
        socket.send(large);
        EXPECT_EQ(await(socket.receive()).text(), "sent before the upgrade");
        EXPECT_EQ(await(socket.receive()).text(), large);
        EXPECT_TRUE(await(socket.ping(5)));
        socket.send("bye");
        socket.close();
        EXPECT_FALSE(socket.send("too late"));
    }
    EXPECT_TRUE(serverSays("got bye\nclosed /echo 1000"));
}

TEST_F(WebSocketClient, ARefusedUpgradeGivesItsStatusHeadersAndBody) {
    HttpRequest asking = request("/refuse");
    asking.headers.set("X-Who", "the artist");
    WebSocket socket(session, asking);
    const HttpResponse refusal = endOf<WebSocket::Refused>(socket).response;
    EXPECT_EQ(refusal.status, 429);
    EXPECT_EQ(refusal.retryAfter(), 7);
    EXPECT_EQ(refusal.body, "the artist");
}

TEST_F(WebSocketClient, JoinsFragmentsAndReportsTheRealCloseCodeOrNone) {
    WebSocket socket(session, request("/fragments"));
    EXPECT_EQ(await(socket.receive()).text(), "привет");
    EXPECT_EQ(await(socket.receive()).text(), "\uFFFDb");
    const auto closed = endOf<WebSocket::Closed>(socket);
    EXPECT_EQ(closed.code, 4001);
    EXPECT_EQ(closed.reason, "room ended");

    WebSocket bare(session, request("/no-code"));
    EXPECT_EQ(endOf<WebSocket::Closed>(bare).code, std::nullopt);

    WebSocket dropped(session, request("/vanish"));
    EXPECT_EQ(await(dropped.receive()).text(), "last words");
    EXPECT_EQ(endOf<NetError>(dropped).code, Code::connectionLost);
}

TEST_F(WebSocketClient, RefusesAMessageOverItsLimit) {
    WebSocket socket(session, request("/oversized"), 1000);
    EXPECT_EQ(await(socket.receive()).data.size(), 1000);
    EXPECT_EQ(endOf<NetError>(socket).code, Code::tooLarge);
    EXPECT_TRUE(serverSays("closed /oversized 1009"));
}

TEST_F(WebSocketClient, GivesUpOnSilenceAndFailsItsWaitersWhenDestroyed) {
    TaskScope scope;
    auto deaf = std::make_unique<WebSocket>(session, request("/deaf"));
    await(deaf->opened());
    const auto answered = scope.share(deaf->ping(5));
    const auto message = scope.share(deaf->receive());

    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    WebSocket stuck(session,
                    {.url = QUrl("ws://127.0.0.1:" + QString::number(mute.serverPort())), .timeoutSeconds = 5});
    test::drain();
    clock.advance(5);
    EXPECT_FALSE(await(answered));
    EXPECT_EQ(endOf<NetError>(stuck).code, Code::timedOut);

    deaf.reset();
    EXPECT_THROW(await(message), WebSocket::Closed);
}

// A process that ends without its event loop writes out what its closed sockets hold and waits for their servers to
// hang up, for no longer than it is given: a server that reads the goodbye hangs up, and one that reads nothing and
// never hangs up, while what is left of a message larger than the sockets' buffers waits to be written, is given up
// once the time is up.
TEST_F(WebSocketClient, WritesOutItsClosedSocketsWithoutTheLoopForNoLongerThanItIsGiven) {
    constexpr double kSeconds = 1;
    const struct {
        const char* path;
        qsizetype largeMessage;
        int unanswered;
    } cases[] = {{"/echo", 0, 0}, {"/deaf", qsizetype{24} << 20, 1}};
    for (const auto& c : cases) {
        {
            WebSocket socket(session, request(c.path));
            await(socket.opened());
            if (c.largeMessage > 0) socket.send(QString(c.largeMessage, u'x'));
            socket.send("bye");
            socket.close();
        }
        QElapsedTimer passed;
        passed.start();
        EXPECT_EQ(WebSocket::lingerWithoutTheLoop(kSeconds), c.unanswered) << c.path;
        EXPECT_LT(passed.elapsed(), 1000 * kSeconds + 500) << c.path;
    }
    EXPECT_TRUE(serverSays("got bye\nclosed /echo 1000"));
}

TEST_F(WebSocketClient, TrustsNoStrangerAndLetsNoValueForgeAHeader) {
    HttpRequest forging = request("/echo");
    forging.headers.set("X-Link", "a\r\nAuthorization: b");
    WebSocket forged(session, forging);
    EXPECT_EQ(endOf<NetError>(forged).code, Code::badRequest);

    ServiceProfile::install({});
    WebSocket untrusted(session, request("/echo"));
    EXPECT_EQ(endOf<NetError>(untrusted).code, Code::tlsFailed);
}

TEST(WebSocketHandshake, ReadsAChunkedRefusalByteByByteAndRejectsAWrongAccept) {
    const QByteArray refusal =
        "HTTP/1.1 409 Conflict\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nfu\r\n2;x\r\nll\r\n0\r\n";
    WebSocketHandshake handshake;
    for (const char byte : refusal.chopped(1)) ASSERT_FALSE(handshake.receive(QByteArray(1, byte)));
    EXPECT_TRUE(handshake.receive("\n"));
    EXPECT_EQ(handshake.response()->body, "full");

    for (const char* answer :
         {"HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nSec-WebSocket-Accept: AAAA\r\n\r\n", "SSH-2.0\r\n\r\n"}) {
        EXPECT_THAT([&] { WebSocketHandshake().receive(answer); }, failsWith(Code::badResponse));
    }
}

// However a chunked refusal is cut into reads, a size line or its line end split between them among it, it reads the
// same and ends with the size line of its last chunk, whatever trailers follow; data that holds line ends is data.
TEST(WebSocketHandshake, ReadsAChunkedRefusalCutAnywhereIntoThreeReads) {
    const QByteArray head = "HTTP/1.1 503 Busy\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunks = "a;name=v\r\n0123456789\r\n1\r\n\r\r\n4\r\na\r\nb\r\n0\r\n";
    const QByteArray refusal = head + chunks + "Retry-After: 5\r\n\r\n";
    const qsizetype ends = head.size() + chunks.size();
    for (qsizetype first = 1; first < ends; ++first) {
        for (qsizetype second = first; second < ends; ++second) {
            WebSocketHandshake handshake;
            ASSERT_FALSE(handshake.receive(refusal.left(first))) << first;
            ASSERT_FALSE(handshake.receive(refusal.mid(first, second - first))) << first << ' ' << second;
            ASSERT_TRUE(handshake.receive(refusal.mid(second))) << first << ' ' << second;
            ASSERT_EQ(handshake.response()->body, "0123456789\ra\r\nb") << first << ' ' << second;
        }
    }
}

// A refusal of exactly the bound is read to its end; one that has not ended by then is ended there, not before.
TEST(WebSocketHandshake, ReadsAChunkedRefusalOfExactlyTheBoundAndEndsOneLongerAtIt) {
    constexpr qsizetype kBound = 65536;
    const QByteArray head = "HTTP/1.1 503 Busy\r\nTransfer-Encoding: chunked\r\n\r\n";
    const qsizetype data = kBound - QByteArray("fff5\r\n\r\n0\r\n").size();
    ASSERT_EQ(data, 0xfff5);
    const QByteArray whole = "fff5\r\n" + QByteArray(data, 'x') + "\r\n0\r\n";
    WebSocketHandshake exact;
    ASSERT_FALSE(exact.receive(head));
    for (qsizetype at = 0; at + 1 < whole.size(); at += 4096) {
        ASSERT_FALSE(exact.receive(whole.mid(at, std::min<qsizetype>(4096, whole.size() - 1 - at)))) << at;
    }
    EXPECT_TRUE(exact.receive(whole.right(1)));
    EXPECT_EQ(exact.response()->body.size(), data);

    WebSocketHandshake longer;
    ASSERT_FALSE(longer.receive(head));
    ASSERT_FALSE(longer.receive("fffff\r\n"));
    ASSERT_FALSE(longer.receive(QByteArray(kBound - 7, 'x')));
    EXPECT_TRUE(longer.receive("x"));
}

// The bytes of a refusal's chunks count toward its bound whatever they hold, so that chunks of a byte behind long
// extensions or long runs of zeros end it as surely as a long body does.
TEST(WebSocketHandshake, EndsAChunkedRefusalWhoseChunksReachTheBoundWhateverTheyHold) {
    const struct {
        const char* what;
        QByteArray chunk;
    } cases[] = {
        {"extensions", "1;" + QByteArray(1000, 'e') + "\r\nx\r\n"},
        {"zeros", QByteArray(1000, '0') + "1\r\nx\r\n"},
    };
    for (const auto& c : cases) {
        WebSocketHandshake handshake;
        ASSERT_FALSE(handshake.receive("HTTP/1.1 503 Busy\r\nTransfer-Encoding: chunked\r\n\r\n")) << c.what;
        int given = 0;
        while (given < 100 && !handshake.receive(c.chunk)) ++given;
        EXPECT_LT(given, 70) << c.what;
        EXPECT_LE(handshake.response()->body.size(), given + 1) << c.what;
    }
}

} // namespace
} // namespace zv
