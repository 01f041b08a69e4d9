#include "ui/kit/contacts/contacts_live.h"

#include "runtime/keyring/keychain_store.h"
#include "services/account/account_config.h"
#include "services/account/account_journal.h"
#include "services/account/device_identity.h"
#include "services/room/path_watch.h"

namespace zv {

std::optional<QString> ZVContactsLive::AccountBox::get() const {
    const std::lock_guard hold(lock_);
    return value_;
}

void ZVContactsLive::AccountBox::set(std::optional<QString> id) {
    const std::lock_guard hold(lock_);
    value_ = std::move(id);
}

ZVContactsLive::ZVContactsLive(ZVAppKind app, ZVAccountSession& session, LogLine log, Parts parts)
    : session_(session), watchPath_(parts.watchPath), owner_(std::make_unique<QObject>()) {
    Clock& clock = parts.clock ? *parts.clock : systemClock();
    const LogLine journal = ZVAccountJournal::wrap(std::move(log), clock);
    const QString service = parts.keychainService.value_or(ZVAccountConfig::keychainService(app));
    const auto accountStore =
        parts.accountStore ? parts.accountStore : std::make_shared<ZVKeychainSecureStore>(service);
    const auto contactsStore =
        parts.contactsStore ? parts.contactsStore : std::make_shared<ZVKeychainSecureStore>(service + ".contacts");
    auto identity = std::make_shared<ZVDeviceIdentity>(accountStore, app);
    auto keys = std::make_shared<ZVCallKeys>(
        contactsStore, [account = account_] { return account->get(); }, [identity] { return identity->deviceID(); },
        std::nullopt, [&clock] { return clock.now(); }, journal);
    auto transport = std::make_shared<ZVContactsURLTransport>(parts.route ? parts.route : ZVAccountConfig::route(),
                                                              std::nullopt, journal);
    contacts_ = std::make_unique<ZVContacts>(session, transport, contactsStore, keys, clock, journal);
}

ZVContactsLive::~ZVContactsLive() = default;

std::optional<QString> ZVContactsLive::accountID() const {
    return account_->get();
}

void ZVContactsLive::attach() {
    if (watchPath_ && !pathWatch_) {
        pathWatch_ = std::make_unique<ZVRoomPathWatch>([this] { contacts_->reconnectNow(); });
    }
    // Every change of the account leads to one follow once it has taken effect.
    observe(owner_.get(), [this] {
        const auto state = session_.state();
        untracked([&] { follow(); });
        static_cast<void>(state);
    });
}

void ZVContactsLive::follow() {
    const auto* signedIn = std::get_if<ZVAccountSession::SignedIn>(&session_.state());
    if (!signedIn) {
        account_->set(std::nullopt);
        contacts_->stop();
        return;
    }
    const auto running = account_->get();
    // The next start must run with the new user's id in the call keys.
    if (running && *running != signedIn->user.id) contacts_->stop();
    account_->set(signedIn->user.id);
    contacts_->start();
}

} // namespace zv
