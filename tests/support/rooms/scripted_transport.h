#pragma once

#include "runtime/keyring/secure_store.h"
#include "services/room/room_transport.h"
#include "support/qt/spin.h"

#include <deque>
#include <memory>
#include <stdexcept>
#include <utility>

namespace zv::test {

/// A room socket whose service is the test.
class ScriptedSocket : public ZVRoomSocket {
public:
    /// Both return once the client has dealt with it.
    void deliver(const QByteArray& text) {
        std::exchange(next_, {}).resolve(QString::fromUtf8(text));
        drain();
    }
    void fail(const ZVRoomError& error = ZVRoomError::Kind::offline) {
        next_.reject(error);
        drain();
    }

    void send(const QString& text) override { sent << text; }
    Task<QString> receive() override { co_return co_await next_; }
    void close() override { closed = true; }
    Task<bool> ping(double) override {
        ++pings;
        co_return answersPings;
    }

    QStringList sent;
    bool closed = false;
    bool answersPings = true;
    int pings = 0;

private:
    Promise<QString> next_;
};

/// Holds each connect until the test accepts or refuses it.
class ScriptedTransport : public ZVRoomTransport {
public:
    struct Attempt {
        QString host;
        RoomEntry entry;
        Promise<Opened> outcome;
    };

    Task<ZVRoomCreateReply> createRoom(QString, QString, std::optional<std::int64_t>, std::optional<QString>) override {
        co_return ZVRoomCreateReply{{.room = "r1", .participant = "owner", .capacity = 2}, "owner-secret"};
    }

    Task<Opened> connect(QString host, RoomEntry entry) override {
        attempts.push_back({std::move(host), std::move(entry), {}});
        co_return co_await attempts.back().outcome;
    }

    /// Both answer the latest attempt.
    std::shared_ptr<ScriptedSocket> accept(const QByteArray& firstMessage) {
        drain();
        const auto socket = std::make_shared<ScriptedSocket>();
        attempts.at(attempts.size() - 1).outcome.resolve({socket, QString::fromUtf8(firstMessage)});
        drain();
        return socket;
    }
    void refuse(const ZVRoomError& error = ZVRoomError::Kind::offline) {
        drain();
        attempts.at(attempts.size() - 1).outcome.reject(error);
        drain();
    }

    std::deque<Attempt> attempts;
};

/// A keyring that can be locked.
class LockableStore : public ZVMemorySecureStore {
public:
    std::optional<QByteArray> read(const QString& key) override {
        requireUnlocked();
        return ZVMemorySecureStore::read(key);
    }
    void write(const QString& key, const QByteArray& value) override {
        requireUnlocked();
        ZVMemorySecureStore::write(key, value);
    }

    bool locked = false;

private:
    void requireUnlocked() const {
        if (locked) throw std::runtime_error("locked");
    }
};

} // namespace zv::test
