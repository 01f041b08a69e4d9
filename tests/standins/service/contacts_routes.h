#pragma once

#include "standins/service/account_routes.h"
#include "standins/web/web_server.h"

#include <QPointer>
#include <QString>
#include <QWebSocket>

#include <list>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zv::standin {

/// The contacts API under /v1/contacts and /v1/telemetry, and the presence socket at /v1/presence/ws, which
/// carries presence and the signalling of calls between contacts. Two accounts that report the same room
/// become contacts, with that moment as their last session. Its public functions may be called from any thread.
class ContactsRoutes {
public:
    ContactsRoutes(WebServer& server, AccountRoutes& accounts);

    /// Makes the two accounts contacts of each other, without a shared session.
    void befriend(const QString& first, const QString& second);

    /// How many presence sockets the account has open.
    [[nodiscard]] int socketsOf(const QString& account);
    /// Every presence message that the account's sockets sent, oldest first.
    [[nodiscard]] std::vector<nlohmann::json> receivedFrom(const QString& account);
    /// Every text that any socket or request brought, for looking for what must never reach the service.
    [[nodiscard]] QByteArray everythingSeen();
    /// The room ids reported by the account, in order, repeats included.
    [[nodiscard]] QStringList fromRoomReports(const QString& account);
    [[nodiscard]] std::vector<nlohmann::json> telemetry();

    /// Sends a message to every socket of the account, as the service might.
    void inject(const QString& account, const nlohmann::json& message);
    /// Breaks every presence socket of the account, as a broken network would.
    void cut(const QString& account);
    /// A mute service keeps its sockets open and answers nothing, not even a ping.
    void setMute(bool mute);
    /// Upgrades are refused with this status until it is lifted with none.
    void refuseUpgrades(std::optional<int> status);

private:
    struct Contact {
        QString id;
        std::optional<double> lastSessionAt;
        bool blocked = false;
    };
    struct Presence {
        QString account;
        QPointer<QWebSocket> socket;
        bool inSession = false;
    };
    struct Call {
        QString id;
        QString ref;
        QString from;
        QString to;
        QString room;
        QString invite;
        bool calleeHosts = false;
        QString state = "ringing";
        Presence* answeredBy = nullptr;
    };

    void addRestRoutes();
    void offer(Upgrade& upgrade);
    void open(const QString& account, QWebSocket& socket);
    void onMessage(Presence& presence, const QString& text);
    void onCall(Presence& presence, const nlohmann::json& message);
    void onAccept(Presence& presence, const nlohmann::json& message);
    void onEnd(Presence& presence, const nlohmann::json& message, const QString& type);
    /// Nobody answered within the ring the callee was told of: its ring stops, and it can be called again.
    void ringOut(const QString& id);
    void gone(Presence* presence);

    void sendTo(const QString& account, const nlohmann::json& message, const Presence* except = nullptr);
    static void sendOn(const Presence& presence, const nlohmann::json& message);
    void tellContactsAbout(const QString& account);
    [[nodiscard]] QString statusOf(const QString& account) const;
    [[nodiscard]] const AccountRoutes::Account* accountByID(const QString& id);
    [[nodiscard]] nlohmann::json contactList(const QString& account);
    Call* findCall(const QString& id);

    WebServer& server_;
    AccountRoutes& accounts_;
    std::map<QString, std::map<QString, Contact>> contacts_; ///< By account, then contact id.
    std::map<QString, std::set<QString>> roomMembers_;       ///< Accounts that reported each room.
    std::map<QString, QStringList> fromRoom_;
    std::vector<nlohmann::json> telemetry_;
    std::list<Presence> presences_;
    std::map<QString, std::vector<nlohmann::json>> received_;
    std::list<Call> calls_;
    QByteArray seen_;
    bool mute_ = false;
    std::optional<int> refusal_;
    int nextCall_ = 0;
};

} // namespace zv::standin
