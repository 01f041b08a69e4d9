#include "runtime/net/http_session.h"

#include "os/files.h"
#include "runtime/net/net_testing.h"
#include "runtime/net/web_socket.h"
#include "standins/web/web_server.h"
#include "support/basics/temp_folder.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <QWebSocket>

namespace zv {
namespace {

using standin::Fault;
using standin::Request;
using standin::Response;
using test::await;
using test::failsWith;
using Code = NetError::Code;

class Http : public testing::Test {
protected:
    Http() {
        test::trustTestCa();
        server.route("GET", "/file", [this](const Request&) { return Response{200, content}; });
    }

    [[nodiscard]] QUrl url(const QString& path) const { return {"https://127.0.0.1:" + QString::number(port) + path}; }

    const QByteArray content = QByteArray(1'000'000, 'x');
    standin::WebServer server{test::TestCa::shared().issue({"127.0.0.1", "127.0.0.2"})};
    quint16 port = server.listen("127.0.0.1");
    test::ManualClock clock;
    HttpSession session{.clock = &clock};
};

TEST_F(Http, ABadStatusIsAResponseWithItsHeadersAndBody) {
    server.route("DELETE", "/status/*", [](const Request& request) {
        return Response{request.lastSegment().toInt(), request.body, {{"Retry-After", "2.5"}, {"Set-Cookie", "a=b"}}};
    });
    for (const int status : {200, 400, 401, 404, 429, 500, 503}) {
        const HttpResponse response =
            await(session.data({url("/status/" + QString::number(status)), "DELETE", {{"X-Empty", {}}}, "body"}));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "body") << status;
        EXPECT_EQ(response.retryAfter(), 2.5);
    }
    EXPECT_TRUE(server.requests().back().headers.contains("x-empty"));
    EXPECT_EQ(server.requests().back().header("Cookie"), "");
}

/// What Qt's message handler was given: a handler cannot capture.
QStringList toolkitLines;

TEST(HttpResponse, ReadsRetryAfterAsSecondsAndHoldsALongerWaitThanADayToOne) {
    const struct {
        const char* header;
        std::optional<double> seconds;
    } cases[] = {
        {" 30\t", 30},
        {"2.5", 2.5},
        {"1e2", 100},
        {"-5", -5},
        {"86400", 86400},
        {"86400.5", 86400},
        {"1e300", 86400},
        {"inf", std::nullopt},
        {"", std::nullopt},
        {"12s", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
    };
    toolkitLines.clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) { toolkitLines << line; });
    for (const auto& c : cases) {
        EXPECT_EQ((HttpResponse{429, {{"Retry-After", c.header}}}.retryAfter()), c.seconds) << c.header;
    }
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(toolkitLines, QStringList({"http: Retry-After of 86400.5 s held to 86400 s",
                                         "http: Retry-After of 1e+300 s held to 86400 s"}));
}

TEST_F(Http, ACappedSessionNeverBorrowsANewerConnection) {
    for (const bool capped : {false, true, false}) {
        await(HttpSession{capped}.data({url("/file")}));
        EXPECT_EQ(server.requests().back().tlsVersion, capped ? "1.2" : "1.3");
    }
    server.routeUpgrade("/ws", [](standin::Upgrade& upgrade) {
        upgrade.onOpen = [version = upgrade.request.tlsVersion](QWebSocket& socket) {
            socket.sendTextMessage(version);
        };
    });
    WebSocket socket(HttpSession{true}, {QUrl("wss://127.0.0.1:" + QString::number(port) + "/ws")});
    EXPECT_EQ(await(socket.receive()).text(), "1.2");
}

TEST_F(Http, NamesEachTransportFailure) {
    const test::TestCa stranger;
    for (const auto& certificate : {stranger.issue({"127.0.0.1"}), test::TestCa::shared().issue({"other.test"}),
                                    test::TestCa::shared().issue({"127.0.0.1"}, test::TestCa::Validity::expired)}) {
        standin::WebServer impostor(certificate);
        const QUrl address("https://127.0.0.1:" + QString::number(impostor.listen("127.0.0.1")));
        EXPECT_THAT([&] { await(session.data({address})); }, failsWith(Code::tlsFailed));
    }
    EXPECT_THAT([&] { await(session.data({QUrl("file://localhost/etc/passwd")})); }, failsWith(Code::badRequest));
    EXPECT_THAT([&] { await(session.data({.url = url("/file"), .maxResponseBytes = content.size() - 1})); },
                failsWith(Code::tooLarge));
    EXPECT_THAT([&] { await(session.data({QUrl("https://127.0.0.1:1/")})); }, failsWith(Code::cannotConnect));
}

TEST_F(Http, FollowsARedirectElsewhereOnlyWithoutAToken) {
    const QByteArray elsewhere = "https://127.0.0.2:" + QByteArray::number(server.listen("127.0.0.2")) + "/file";
    server.route("GET", "/moved", [=](const Request&) { return Response{302, "moved", {{"Location", elsewhere}}}; });
    EXPECT_EQ(await(session.data({url("/moved")})).body, content);
    EXPECT_THAT([&] { await(session.data({url("/moved"), "GET", {{"Authorization", "Bearer a"}}})); },
                failsWith(Code::badResponse));
    EXPECT_EQ(server.requests("/file").size(), 1U);
}

TEST_F(Http, AnAnswerLongerThanItsBoundFailsAsTooLargeHoweverItComes) {
    const QByteArray kilobyte(1024, 'x');
    const struct {
        const char* what;
        QByteArray head;
        QByteArray flood; ///< Sent for as long as the client reads.
    } cases[] = {
        {"declared and sent", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", kilobyte},
        {"declared alone", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", {}},
        {"until the end of the connection", "HTTP/1.1 200 OK\r\n\r\n", kilobyte},
        {"in chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "400\r\n" + kilobyte + "\r\n"},
        {"in one endless chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n", kilobyte},
    };
    for (const auto& c : cases) {
        for (const std::optional<std::int64_t> bound :
             {std::optional<std::int64_t>(), std::optional<std::int64_t>(4096)}) {
            server.clearFaults();
            server.addFault({.kind = Fault::Kind::raw, .response = {200, c.head}, .flood = c.flood});
            HttpRequest request{url("/file")};
            if (bound) request.maxResponseBytes = *bound;
            EXPECT_THAT([&] { await(session.data(request)); }, failsWith(Code::tooLarge)) << c.what;
        }
    }
    server.clearFaults();
    EXPECT_EQ(await(session.data({.url = url("/file"), .maxResponseBytes = content.size()})).body, content);
    server.route("HEAD", "/file", [this](const Request&) { return Response{200, content}; });
    EXPECT_EQ(await(session.data({.url = url("/file"), .method = "HEAD", .maxResponseBytes = 0})).status, 200);
}

TEST_F(Http, AnUnansweredRequestEndsByTimeOutCancellationOrItsOwnersDeath) {
    server.addFault({.kind = Fault::Kind::silence});
    auto owner = std::make_unique<TaskScope>();
    TaskScope scope;
    TaskHandle handle;
    const auto timed = scope.share(session.data({.url = url("/file"), .timeoutSeconds = 30}));
    const auto cancelled = scope.share(session.data({url("/file")}), &handle);
    const auto dropped = owner->share(session.data({url("/file")}));
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 3; }));

    handle.cancel();
    owner.reset();
    clock.advance(30);
    EXPECT_THROW(await(cancelled), Cancelled);
    EXPECT_THROW(await(dropped), Cancelled);
    EXPECT_THAT([&] { await(timed); }, failsWith(Code::timedOut));
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST_F(Http, ADownloadLeavesAFileOnlyWhenItIsWhole) {
    const test::TempFolder folder;
    const auto file = folder / "package";
    await(session.download({url("/file")}, file));
    EXPECT_EQ(os::readFile(file), content.toStdString());

    EXPECT_EQ(await(session.download({url("/missing")}, file)).status, 404);
    EXPECT_FALSE(exists(file));

    server.addFault({.kind = Fault::Kind::stallBody});
    TaskScope scope;
    std::int64_t missing = -1;
    const auto cut = scope.share(session.download(
        {url("/file")}, file, {.onReceived = [&](auto bytes, auto expected) { missing = expected - bytes; }}));
    ASSERT_TRUE(test::spinUntil([&] { return missing > 0 && missing < content.size(); }));
    server.stopListening("127.0.0.1");
    EXPECT_THAT([&] { await(cut); }, failsWith(Code::connectionLost));
    EXPECT_FALSE(exists(file));
}

} // namespace
} // namespace zv
