#pragma once

#include "runtime/net/http_session.h"
#include "runtime/text.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace zv {

/// A WebSocket client, for "wss" and "ws" URLs. It belongs to the thread that made it, and may be
/// destroyed at any time, which closes it as "going away" and fails whatever waits on it.
class WebSocket {
public:
    static constexpr int kNormalClosure = 1000;
    static constexpr int kGoingAway = 1001;
    static constexpr std::uint64_t kDefaultMaxMessageBytes = 1 << 20;

    struct Message {
        QByteArray data;
        bool binary = false;

        /// Invalid bytes of a binary message become U+FFFD.
        [[nodiscard]] QString text() const { return fromUtf8({data.begin(), data.end()}); }
    };

    /// The server answered the upgrade with something other than 101.
    struct Refused : std::exception {
        explicit Refused(HttpResponse response) : response(std::move(response)) {}
        [[nodiscard]] const char* what() const noexcept override { return "the server refused the WebSocket"; }

        HttpResponse response;
    };

    /// One side sent a close frame. A connection that ends without one is a `NetError`.
    struct Closed : std::exception {
        Closed(std::optional<int> code, QString reason) : code(code), reason(std::move(reason)) {}
        [[nodiscard]] const char* what() const noexcept override { return "the WebSocket was closed"; }

        std::optional<int> code; ///< None when the frame carried none.
        QString reason;
    };

    /// Starts to connect. The request's time-out covers the upgrade, and nothing after it.
    WebSocket(const HttpSession& session, HttpRequest request, std::uint64_t maxMessageBytes = kDefaultMaxMessageBytes);
    ~WebSocket();

    /// Ends when the server has accepted the upgrade; throws `Refused` or `NetError`.
    Task<> opened();

    /// The next message. Once those that arrived are used up, throws what ended the connection:
    /// `Refused`, `Closed` or `NetError` (`tooLarge` for a message over the limit).
    Task<Message> receive();

    /// Queues a message, also before the upgrade is through. False once the connection has ended.
    bool send(const QString& text);
    bool sendBinary(const QByteArray& bytes);

    /// Whether the peer answered in time.
    Task<bool> ping(double timeoutSeconds);

    /// Returns at once. What was sent on the open connection still goes out, even if this object is destroyed.
    void close(int code = kNormalClosure);
    /// Ends once the connection has ended and let go of its socket: on an open one, when the server has hung up
    /// after the close, or the lingering for that ran out. Never fails.
    Task<> gone();

    /// For a process that ends without returning to its event loop on this thread, which then runs nothing that waits
    /// on it: writes out what every closed socket of this thread still holds, and waits for their servers to hang up,
    /// for at most `seconds` in all. Without it the last messages could stay unwritten, and a socket closed with the
    /// server's data unread would reset the connection and take them with it. Returns how many servers had not hung
    /// up by then.
    static int lingerWithoutTheLoop(double seconds);

    /// The server's answer to the upgrade, once there is one; its status is 101 when it accepted.
    [[nodiscard]] const std::optional<HttpResponse>& response() const;

private:
    class Connection;
    std::shared_ptr<Connection> connection_;
};

} // namespace zv
