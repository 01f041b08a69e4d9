#include "app/app_contacts.h"

#include "base/language/language_store.h"

namespace zv {
namespace {

ZVContactsText currentTexts() {
    return {ZVLanguageStore::shared().language() == ZVLang::ru ? ZVLang::ru : ZVLang::en};
}

} // namespace

AppContacts::AppContacts(Wiring wiring) : appActive_(std::move(wiring.appActive)), owner_(std::make_unique<QObject>()) {
    const LogLine log = wiring.log;
    ZVAccountSession& session = wiring.session;
    live_ = std::make_unique<ZVContactsLive>(ZVAppKind::artist, session, log, wiring.parts);

    auto player = wiring.player
                      ? wiring.player
                      : std::make_shared<ZVCallSoundPlayer>(std::nullopt, ZVCallSoundPlayer::moduleResources());
    const auto guest = wiring.callGuest;
    screen_ = std::make_shared<ZVContactsScreen>(
        std::make_shared<ZVContactsServiceSource>(live_->contacts()), ZVContactsRole::artist, currentTexts(),
        std::make_shared<ZVCallSoundRouter>(std::move(player)),
        // The performer never hosts a call room: every call is placed and answered as a guest.
        // NOLINTNEXTLINE(performance-no-automatic-move): each call hands out a copy of the one guest.
        [](const ZVContact&) { return nullptr; }, [guest] { return guest; },
        [&session] {
            const auto* signedIn = std::get_if<ZVAccountSession::SignedIn>(&session.state());
            return signedIn ? signedIn->user.name : QString();
        });
    screen_->log = [log](const QString& line) { log("contacts: " + line); };

    // The store keeps its listeners for its own life, which may be longer than ours.
    ZVLanguageStore::shared().addListener([screen = std::weak_ptr(screen_)] {
        if (const auto alive = screen.lock()) alive->text = currentTexts();
    });

    notifier_ = std::make_unique<ZVCallNotifier>(
        screen_->text.get(), [screen = screen_](const QString& id) { screen->accept(id); },
        [screen = screen_](const QString& id) { screen->decline(id); }, wiring.bus);

    live_->contacts().addObserver([this](const ZVContactsEvent&) {
        screen_->syncSound();
        syncNotifications();
    });
    // A call declined in the window changes the banner without any event of the service; so does the first
    // call leaving while a second still rings. Either must reach the notifications too.
    observeChange(
        owner_.get(), [this] { return screen_->banner(); },
        [this](const std::optional<ZVIncomingBannerModel>&) { syncNotifications(); });

    if (wiring.guestRoom) {
        cardRoom_ = std::make_shared<ZVRoomCardRoom>(*wiring.guestRoom);
        cards_ = live_->contacts().linkCards(cardRoom_);
        static_cast<void>(live_->contacts().follow(*wiring.guestRoom));
    }
    live_->attach();
}

AppContacts::~AppContacts() {
    if (cards_) cards_->close();
}

void AppContacts::syncNotifications() {
    notifier_->sync(screen_->banner(), appActive_ && appActive_());
}

} // namespace zv
