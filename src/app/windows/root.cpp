#include "app/windows/root.h"

#include "app/app_session.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/chrome/window_content_layout.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/link/awdl_prompts.h"
#include "ui/kit/signin/sign_in_screen.h"
#include "ui/screens/account/session_banner.h"
#include "ui/screens/entry/account_button.h"
#include "ui/screens/entry/guest_join_card.h"
#include "ui/screens/entry/idle_screen.h"
#include "ui/screens/entry/join_screen.h"
#include "ui/screens/session/artist_layout.h"
#include "ui/screens/session/audio_banner_text.h"
#include "ui/screens/session/performer_screen.h"
#include "ui/screens/session/support/view_slot.h"
#include "ui/screens/session/windows/window_arranger.h"

#include <QApplication>
#include <QDialog>

namespace zv {
namespace {

/// The account's banner keeps this gap to the main header.
constexpr int kBannerBelowHeader = 8;

} // namespace

Root::Root(AppSession& session) : session_(session), layers_(new ZVWindowContentLayout({}, this)) {
    observe(this, [this] {
        const std::shared_ptr<SessionModel> model = session_.model();
        untracked([&] { replaceScreen(model); });
    });
    new WindowHook(this, [this](QWidget*) { appeared(); });
    // Over every screen: the way into a room, which the performer finishes or closes before anything else.
    auto* joining = new GuestJoinOverlay(session_.guest, session_.strings);
    layers_->addWidget(joining);
    joining->raise();
    zvSessionBanner(this, *session_.account,
                    Live<ZVAccountStrings>([this] { return ZVAccountStrings::forLang(session_.strings.lang()); }),
                    ArtistLayout::header + kBannerBelowHeader);
}

void Root::setMinSize(QSize size) {
    layers_->setMin(size);
    layers_->activate();
}

void Root::replaceScreen(const std::shared_ptr<SessionModel>& model) {
    // The old one goes first, since it gives up the keyboard and the notepad's window as it does.
    delete screen_;
    screen_ = new PerformerScreen(model, session_.strings,
                                  {.defaults = &session_.defaults,
                                   .idle = [this] { return session_.isIdle(); },
                                   .environment = performerEnvironment()});
    layers_->addWidget(screen_);
    screen_->lower();
    screen_->show();
    followModel(*model);
    // A session that ends took the keyboard with it, and the window, active all along, gives it to nobody: Return
    // and Space would do nothing and no ring would show. The main screen's first control takes it, as it does when
    // the window first opens. A session's own screen has given it to its stage by then.
    post(lifetime_.guard([this] {
        if (isActiveWindow() && !QApplication::focusWidget()) focusNextChild();
    }));
}

void Root::followModel(SessionModel& model) {
    observe(screen_, [this, &model] {
        const bool recording = model.isRecording();
        untracked([&] { session_.audio.setRecording(recording); });
    });
    // Only a change counts: a model that had left before it was shown ends nothing.
    observe(screen_, [this, &model, wasLeft = model.hasLeft.peek()]() mutable {
        const bool left = model.hasLeft();
        if (left && !std::exchange(wasLeft, left)) {
            // On a later turn, since going back to the main screen destroys this screen.
            post(lifetime_.guard([this] { session_.leftSession(); }));
        }
        wasLeft = left;
    });
}

PerformerEnvironment Root::performerEnvironment() const {
    AppSession& session = session_;
    PerformerEnvironment values;
    values.performerVideo = [&session] { return session.videoViews(); };
    values.inviteOffer = [&session] { return session.inviteOffer(); };
    values.linkRefusal = [&session] { return session.linkRefusal(); };
    values.audioBanner = [&session] {
        return session.simulatesCard() ? std::nullopt : AudioBannerText::text(session.audio.banner(), session.strings);
    };
    ZVAccountHub& hub = *session.account;
    values.openArtistSettings = [&session] { session.settingsWindow.toggle(); };
    values.artistAccount = &hub;
    values.openArtistAccount = [&session] {
        session.settingsState.tab = ArtistSettingsTab::account;
        session.settingsWindow.show();
    };
    // What the entry screens take of the environment; the session's header has its account button made here.
    const PerformerEnvironment entry{.openArtistSettings = values.openArtistSettings,
                                     .artistAccount = values.artistAccount,
                                     .openArtistAccount = values.openArtistAccount};
    values.accountButton = [&session, entry] { return new ArtistAccountButton(session.strings, entry); };
    if (session.idleModel) {
        values.idleScreen = [&session, entry] {
            return new ArtistIdleScreen(*session.idleModel, session.strings, entry, session.contactsScreen());
        };
    }
    // The contacts' start view is open to a performer who is signed out, so it turns the sign-in gate off. Behind
    // the gate, the way in by link until a sign-in starts, and then its form.
    values.showsSignIn = [&session, &hub, contacts = session.contactsScreen()] {
        return !contacts && !hub.isSignedIn() && (session.idleModel || hub.showsWindowSignIn());
    };
    values.signInScreen = [&session, &hub] {
        return switched([&hub] { return hub.showsWindowSignIn(); },
                        [&session, &hub](bool signingIn) -> QWidget* {
                            if (!signingIn || !session.idleModel) {
                                if (!session.idleModel) return new View;
                                return new ArtistJoinScreen(*session.idleModel, hub, session.strings);
                            }
                            return new ZVSignInScreen(hub.appName, Live<ZVLocale>([&hub] { return hub.locale(); }),
                                                      hub.windowSignIn(), std::nullopt,
                                                      [&hub] { hub.endWindowSignIn(false); });
                        });
    };
    return values;
}

void Root::appeared() {
    session_.watchDeviceLoss();
    session_.setupWindow.showIfNeeded();
    observe(this, [this] {
        const bool wanted = session_.awdl->showSheet();
        untracked([&] { presentAwdlSheet(wanted); });
    });
}

void Root::presentAwdlSheet(bool wanted) {
    if (wanted == !awdlSheet_.isNull()) return;
    if (!wanted) {
        awdlSheet_->close();
        awdlSheet_.clear();
        return;
    }
    ZVAwdlGuard& guard = *session_.awdl;
    auto* question =
        new ZVAwdlSheet([this] { return session_.strings.lang(); }, [&guard] { return guard.needsApproval(); },
                        [&guard](ZVAwdlAnswer answer) { guard.answer(answer); }, [&guard] { guard.openApproval(); });
    awdlSheet_ = new QDialog(this);
    awdlSheet_->setAttribute(Qt::WA_DeleteOnClose);
    awdlSheet_->setWindowTitle(window()->windowTitle());
    awdlSheet_->setLayout(column({}, {question}));
    awdlSheet_->layout()->setSizeConstraint(QLayout::SetFixedSize);
    zvApplyDarkTitleBar(awdlSheet_);
    connect(awdlSheet_, &QDialog::finished, this, [&guard] {
        if (guard.showSheet()) guard.answer(ZVAwdlAnswer::notNow);
    });
    awdlSheet_->open();
}

} // namespace zv
