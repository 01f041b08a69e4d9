#pragma once

/// Runs the contacts service of one application over its account session, for the life of the process:
/// it builds the device identity, the call keys, the transport and the service, starts the service while a
/// user is signed in, restarts it when another user signs in, and reconnects at once after a wake or when
/// the network comes back. Made once by the application shell, which then builds the screen on `contacts`
/// and calls `attach()`. Main thread.

#include "services/account/account_session.h"
#include "services/contacts/contacts.h"
#include "ui/kit/contacts/contacts_screen.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>

namespace zv {

class ZVRoomPathWatch;

/// What the real application takes from the system; tests hand in their own.
struct ZVContactsLiveParts {
    /// The keyring service of the account; the contacts items live under it with ".contacts".
    std::optional<QString> keychainService;
    std::shared_ptr<ZVSecureStore> accountStore;  ///< For the device id; default the keyring.
    std::shared_ptr<ZVSecureStore> contactsStore; ///< Default the keyring.
    std::shared_ptr<ZVApiRoute> route;            ///< Default the process's route.
    Clock* clock = nullptr;                       ///< Default the system clock.
    std::optional<QStringList> allowedHosts;      ///< Where call invites may lead; default the account's room hosts.
    bool watchPath = true;                        ///< Follows wake and network.
};

class ZVContactsLive {
public:
    using Parts = ZVContactsLiveParts;

    ZVContactsLive(ZVAppKind app, ZVAccountSession& session, LogLine log, Parts parts = {});
    ~ZVContactsLive();

    [[nodiscard]] ZVContacts& contacts() const { return *contacts_; }

    /// Starts following wake, network and the account; once, after the shell's own observers are in place.
    void attach();

    /// The user the service runs for; read by the call keys from any thread.
    [[nodiscard]] std::optional<QString> accountID() const;

private:
    class AccountBox {
    public:
        [[nodiscard]] std::optional<QString> get() const;
        void set(std::optional<QString> id);

    private:
        mutable std::mutex lock_;
        std::optional<QString> value_;
    };

    void follow();

    ZVAccountSession& session_;
    std::shared_ptr<AccountBox> account_ = std::make_shared<AccountBox>();
    std::unique_ptr<ZVContacts> contacts_;
    bool watchPath_;
    std::unique_ptr<ZVRoomPathWatch> pathWatch_;
    std::unique_ptr<QObject> owner_;
};

/// The service as the screen sees it.
class ZVContactsServiceSource : public ZVContactsSource {
public:
    explicit ZVContactsServiceSource(ZVContacts& contacts) : contacts_(contacts) {}

    std::vector<ZVContact> contacts() const override { return contacts_.contacts(); }
    std::vector<ZVIncomingCall> incoming() const override { return contacts_.incoming(); }
    std::optional<ZVOutgoingCall> outgoing() const override { return contacts_.outgoing(); }
    std::optional<QString> activeCallID() const override { return contacts_.activeCallID(); }
    Task<> call(QString id, std::shared_ptr<ZVCallRoomHost> host) override { return contacts_.call(id, host); }
    void cancelCall() override { contacts_.cancelCall(); }
    void dismissCall() override { contacts_.dismissCall(); }
    Task<> accept(QString id, std::shared_ptr<ZVCallRoomGuest> guest, QString name) override {
        return contacts_.accept(id, guest, name);
    }
    Task<> callHosted(QString id, std::shared_ptr<ZVCallRoomGuest> guest, QString name) override {
        return contacts_.callHosted(id, guest, name);
    }
    Task<> acceptHosting(QString id, std::shared_ptr<ZVCallRoomHost> host) override {
        return contacts_.acceptHosting(id, host);
    }
    void decline(QString id) override { contacts_.decline(id); }
    Task<> remove(QString id) override { return contacts_.remove(id); }
    Task<> block(QString id) override { return contacts_.block(id); }
    void sessionOver(QString reason) override { contacts_.sessionOver(reason); }
    void sessionOverBeforeExit(QString reason, double timeoutSeconds) override {
        contacts_.sessionOverBeforeExit(reason, timeoutSeconds);
    }
    void sessionOverWithoutTheLoop(QString reason) override { contacts_.sessionOverWithoutTheLoop(reason); }

private:
    ZVContacts& contacts_;
};

} // namespace zv
