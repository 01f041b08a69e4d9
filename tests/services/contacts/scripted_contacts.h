#pragma once

#include "services/account/account_session.h"
#include "services/contacts/contacts.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

#include <deque>

namespace zv::test {

/// A presence socket that the test feeds.
class ScriptedSocket : public ZVPresenceSocket {
public:
    Task<> send(QString text) override {
        if (closed) throw ZVContactsError(ZVContactsError::Kind::offline);
        sent << text;
        co_return;
    }
    Task<QString> receive() override {
        while (inbox_.empty()) {
            if (closed) throw ZVContactsError(ZVContactsError::Kind::offline);
            const Promise<> wake;
            wake_ = wake;
            co_await wake;
        }
        QString text = inbox_.front();
        inbox_.pop_front();
        co_return text;
    }
    void close() override {
        closed = true;
        if (wake_) wake_->resolve();
    }
    void reportSilent() override { ++silentReports; }
    Task<bool> confirm(double) override {
        if (confirmation) co_return co_await *confirmation;
        co_return true;
    }

    void push(const Json& message) {
        inbox_.push_back(QString::fromUtf8(dumpJson(message)));
        if (wake_) wake_->resolve();
    }
    /// The sent messages of this type.
    [[nodiscard]] std::vector<Json> sentOf(const QString& type) const {
        std::vector<Json> found;
        for (const QString& text : sent) {
            const auto json = parseJsonObject(text.toUtf8());
            if (json && jsonText(*json, "type") == type) found.push_back(*json);
        }
        return found;
    }

    QStringList sent;
    bool closed = false;
    int silentReports = 0;
    /// When set, the other end confirms only once it is resolved.
    std::optional<Promise<bool>> confirmation;

private:
    std::deque<QString> inbox_;
    std::optional<Promise<>> wake_;
};

/// A transport whose openings and replies the test decides.
class ScriptedTransport : public ZVContactsTransport {
public:
    Task<std::vector<ZVContact>> list(QString) override {
        ++lists;
        if (holdLists) co_await *holdLists;
        if (listFailure) throw *listFailure;
        co_return contacts;
    }
    Task<> remove(QString id, QString) override {
        calls << "delete " + id;
        if (holdEdits) co_await *holdEdits;
    }
    Task<> block(QString id, QString) override {
        calls << "block " + id;
        if (holdEdits) co_await *holdEdits;
    }
    Task<> unblock(QString id, QString) override {
        calls << "unblock " + id;
        if (holdEdits) co_await *holdEdits;
    }
    Task<> fromRoom(QString room, QString) override {
        calls << "from-room " + room;
        if (holdReports) co_await *holdReports;
        if (reportFailure) throw *reportFailure;
    }
    Task<> telemetry(ZVSessionSummary summary, QString) override {
        calls << "telemetry " + summary.node;
        co_return;
    }
    Task<std::shared_ptr<ZVPresenceSocket>> connect(QString) override {
        openedAt.push_back(clock->now());
        if (openings.empty()) throw ZVAccountError(ZVAccountError::Kind::offline);
        auto next = openings.front();
        openings.pop_front();
        if (const auto* error = std::get_if<ZVAccountError>(&next)) throw *error;
        auto socket = std::get<std::shared_ptr<ScriptedSocket>>(next);
        socket->push({{"type", "hello"}});
        co_return socket;
    }

    /// Queues an opening that succeeds, with a hello as its first message.
    std::shared_ptr<ScriptedSocket> willOpen() {
        auto socket = std::make_shared<ScriptedSocket>();
        openings.emplace_back(socket);
        return socket;
    }

    Clock* clock = nullptr;
    std::deque<std::variant<std::shared_ptr<ScriptedSocket>, ZVAccountError>> openings;
    std::vector<double> openedAt;
    std::vector<ZVContact> contacts;
    std::optional<Promise<>> holdLists;
    std::optional<Promise<>> holdEdits;
    std::optional<ZVAccountError> listFailure;
    std::optional<Promise<>> holdReports;
    std::optional<ZVAccountError> reportFailure;
    int lists = 0;
    QStringList calls;
};

/// A contacts service over a scripted transport, signed in from a stored session that needs no network.
class ScriptedContacts : public testing::Test {
protected:
    ScriptedContacts() {
        transport->clock = &clock;
        ZVStoredSession stored;
        stored.user.id = "me";
        stored.user.name = "Me";
        stored.accessToken = "access";
        stored.accessSavedAt = clock.now();
        stored.accessExpiresAt = clock.now() + 10 * 365 * 86400.0;
        stored.refreshToken = "refresh";
        accountStore->write("session", dumpJson(stored.json()));
        auto client = std::make_shared<ZVAccountClient>(
            QUrl("https://api.zolvane.invalid/v1"), HttpSession(), [] { return ZVDeviceInfo{}; },
            [](const QString&) {});
        session = std::make_unique<ZVAccountSession>(
            client, accountStore, clock, [](const QString&) {}, ZVAccountSession::RefreshPolicy{});
    }

    void make(std::shared_ptr<ZVCallInviteSealing> sealer = std::make_shared<ZVNoCallKeys>()) {
        contacts = std::make_unique<ZVContacts>(*session, transport, keyring, std::move(sealer), clock,
                                                [this](const QString& line) { lines << line; });
        contacts->addObserver([this](const ZVContactsEvent& event) { events.push_back(event); });
    }

    /// Started and served by a fresh socket.
    std::shared_ptr<ScriptedSocket> startOnline() {
        if (!contacts) make();
        auto socket = transport->willOpen();
        contacts->start();
        EXPECT_TRUE(spinUntil([&] { return contacts->connection() == ZVPresenceConnection::online(); }));
        drain();
        return socket;
    }

    [[nodiscard]] int countOf(const QString& line) const { return static_cast<int>(lines.count(line)); }

    ManualClock clock{1'800'000'000};
    std::shared_ptr<ZVMemorySecureStore> accountStore = std::make_shared<ZVMemorySecureStore>();
    std::shared_ptr<ZVMemorySecureStore> keyring = std::make_shared<ZVMemorySecureStore>();
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::unique_ptr<ZVAccountSession> session;
    std::unique_ptr<ZVContacts> contacts;
    std::vector<ZVContactsEvent> events;
    QStringList lines;
};

} // namespace zv::test
