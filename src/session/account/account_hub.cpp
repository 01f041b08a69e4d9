#include "session/account/account_hub.h"

#include "os/desktop/desktop_watch.h"
#include "os/network_watch.h"
#include "runtime/keyring/secure_store.h"
#include "services/account/account_config.h"
#include "services/account/account_journal.h"
#include "services/account/stored_session.h"
#include "services/signin/google_sign_in.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/signin/sign_in_style.h"
#include "ui/kit/signin/sign_in_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QImageReader>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {
namespace {

constexpr double kProfileIdleSeconds = 300;
/// The window manager's title bar, which the dialog does not know before it has been framed.
constexpr int kTitleBar = 28;

QString appNameOf(ZVAppKind app) {
    return app == ZVAppKind::artist ? "ARTIST" : "STUDIO";
}

} // namespace

/// What tells the hub that the computer woke or changed networks. Both report on threads of their own.
struct ZVAccountHub::Watchers {
    explicit Watchers(ZVAccountHub& hub)
        : desktop([&hub](os::DesktopEvent event) {
              if (event == os::DesktopEvent::didWake) retryOnMainThread(hub);
          }),
          network([&hub](const os::NetworkPath&) { retryOnMainThread(hub); }) {}

    static void retryOnMainThread(ZVAccountHub& hub) {
        QMetaObject::invokeMethod(&hub, [&hub] { hub.retryNow(); }, Qt::QueuedConnection);
    }

    os::DesktopWatch desktop;
    os::NetworkWatch network;
};

ZVAccountHub::ZVAccountHub(Parts parts)
    : appName(appNameOf(parts.app)),
      locale(std::move(parts.locale)),
      session_(std::move(parts.session)),
      google_(std::move(parts.google)),
      clock_(parts.clock),
      log_(std::move(parts.log)),
      photo_(*session_, std::move(parts.avatarCache)) {
    followSession();
}

ZVAccountHub::~ZVAccountHub() {
    tasks_.dropAll();
}

std::unique_ptr<ZVAccountHub> ZVAccountHub::live(ZVAppKind app, std::function<ZVLocale()> locale, LogLine log) {
    const LogLine journal = ZVAccountJournal::wrap(std::move(log));
    std::shared_ptr<ZVAccountSession> session =
        ZVAccountConfig::makeSession(app, ZVAccountConfig::baseURL(), std::nullopt, nullptr, journal);
    return std::make_unique<ZVAccountHub>(Parts{
        .app = app,
        .session = std::move(session),
        .locale = std::move(locale),
        .google = ZVGoogleIdentityProvider::fromProfile(*ServiceProfile::current()),
        .avatarCache = ZVAvatarCache::standard(app),
        .log = journal,
    });
}

std::unique_ptr<ZVAccountHub> ZVAccountHub::preview(ZVAppKind app, bool signedIn, bool ru, double now,
                                                    std::optional<SyncLine> sync, ZVIdentityProviders offered) {
    // A session over a memory store on a route to nowhere: nothing here is ever sent.
    auto store = std::make_shared<ZVMemorySecureStore>();
    if (signedIn) {
        // Kept as a sign-in would keep it, with tokens that last, so that no refresh is ever due.
        const ZVStoredSession sample{
            .user = {.id = "preview",
                     .email = QString("vera.shatalova@example.org"),
                     .name = ru ? "Вера Шаталова" : "Vera Shatalova",
                     .emailVerified = true,
                     .signIn = {"password"},
                     .createdAt = now},
            .accessToken = "preview",
            .accessExpiresAt = now + 1e9,
            .accessSavedAt = now,
            .refreshToken = "preview",
        };
        store->write("session", dumpJson(sample.json()));
    }
    auto client = std::make_shared<ZVAccountClient>(
        ZVApiRoute::fixed(QUrl("https://preview.invalid")), [] { return ZVDeviceInfo{.id = "preview"}; }, nullptr);
    auto session = std::make_shared<ZVAccountSession>(
        client, store, systemClock(), [](const QString&) {}, ZVAccountSession::RefreshPolicy());
    auto hub = std::make_unique<ZVAccountHub>(Parts{
        .app = app,
        .session = std::move(session),
        .locale = [ru] { return ru ? ZVLocale::ru : ZVLocale::en; },
    });
    hub->previewSync_ = sync ? sync : std::optional(SyncLine{.time = now - 120});
    hub->providers = std::move(offered);
    return hub;
}

// The session

void ZVAccountHub::start() {
    if (watchers_) return;
    session_->startBackgroundRefresh();
    watchers_ = std::make_unique<Watchers>(*this);
    refreshProviders();
}

bool ZVAccountHub::isSignedIn() const {
    return std::holds_alternative<ZVAccountSession::SignedIn>(session_->state());
}

void ZVAccountHub::retryNow() {
    session_->retryNow();
    if (sync_) sync_->retryNow();
    if (google_ && !providers().google) refreshProviders();
}

void ZVAccountHub::signOut() {
    tasks_.start([session = session_]() -> Task<> { co_await session->logout(); });
}

void ZVAccountHub::rename(const QString& name) {
    const QString trimmed = name.trimmed();
    const auto user = session_->user();
    if (trimmed.isEmpty() || !user || user->name == trimmed) return;
    renameError = std::nullopt;
    tasks_.start([this, trimmed]() -> Task<> {
        try {
            co_await session_->rename(trimmed);
        } catch (const ZVAccountError& error) {
            renameError = error;
        }
    });
}

std::optional<ZVAccountSession::ExpiryReason> ZVAccountHub::expiry() const {
    const auto* expired = std::get_if<ZVAccountSession::Expired>(&session_->state());
    if (!expired || expiryDismissed_()) return std::nullopt;
    return expired->reason;
}

void ZVAccountHub::followSession() {
    observe(this, [this] {
        const bool signedIn = isSignedIn();
        untracked([&] {
            if (!signedIn) return;
            expiryDismissed_ = false;
            // A sign-in that the session finished elsewhere ends the window's too.
            if (windowSignIn.peek()) endWindowSignIn(true);
            closeSignInDialog();
        });
    });
}

// Signing in

void ZVAccountHub::refreshProviders() {
    if (!google_) return;
    providerQuery_.cancel();
    providerQuery_ = tasks_.start([this]() -> Task<> {
        try {
            const bool enabled = co_await session_->providerEnabled("google");
            providers = enabled ? ZVIdentityProviders{.google = google_} : ZVIdentityProviders::none();
            if (const auto model = windowSignIn.peek()) model->providers = providers.peek();
            if (dialogSignIn_) dialogSignIn_->providers = providers.peek();
        } catch (const ZVAccountError&) {
            // Without an answer the button stays away; the next wake or network change asks again.
        }
    });
}

bool ZVAccountHub::handleCallback(const QString& url) {
    if (!google_) return false;
    const QUrl callback(url);
    if (callback.scheme().toLower() != google_->config.scheme.toLower()) return false;
    // A callback that nobody waits for is a late or a forged one: it is ours, and it is dropped.
    if (!google_->web().deliver(callback)) {
        log_("вход: ответ Google без ожидающего входа отброшен");
        return true;
    }
    // The return from the browser brings the main window forward; the dialog that tells how the sign-in ended may
    // belong to another window, and comes above it.
    if (signInDialog_) {
        signInDialog_->raise();
        signInDialog_->activateWindow();
    }
    return true;
}

std::shared_ptr<ZVSignInModel> ZVAccountHub::makeSignIn(Step step, std::function<void()> onSignedIn) {
    return std::make_shared<ZVSignInModel>(session_, locale(), step, providers.peek(), clock_, std::move(onSignedIn));
}

std::shared_ptr<ZVSignInModel> ZVAccountHub::beginWindowSignIn(Step step) {
    if (const auto open = windowSignIn.peek()) {
        if (!open->busy() && open->step() != step) open->go(step);
        return open;
    }
    windowSignIn = makeSignIn(step, [this] { endWindowSignIn(true); });
    return windowSignIn.peek();
}

void ZVAccountHub::endWindowSignIn(bool signedIn) {
    const auto model = windowSignIn.peek();
    if (!model) return;
    windowSignIn = nullptr;
    abandon(*model, signedIn || signInDialog_);
    if (onWindowSignInEnded) onWindowSignInEnded(signedIn);
}

void ZVAccountHub::abandon(ZVSignInModel& model, bool codeStillTaken) {
    model.cancel();
    // The address that waits for its code is forgotten with the last sign-in that could take the code.
    if (!codeStillTaken) session_->cancelVerification();
}

void ZVAccountHub::openSignIn(bool create) {
    const Step step = create ? Step::create : Step::signIn;
    if (signInDialog_) {
        if (!dialogSignIn_->busy()) dialogSignIn_->go(step);
        signInDialog_->raise();
        signInDialog_->activateWindow();
        return;
    }
    dialogSignIn_ = makeSignIn(step, [this] { closeSignInDialog(); });
    auto* dialog = new QDialog(dialogParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The form in this window names the account's service Vantrell, in its brand line and its texts: so does the title.
    dialog->setWindowTitle("Vantrell " + appName.left(1) + appName.mid(1).toLower());
    const ZVSignInStrings strings = ZVSignInStrings::forLocale(locale());
    auto* form = new ZVSignInView(dialogSignIn_, appName, strings,
                                  {.onCancel = [this] { closeSignInDialog(); }, .cancelTitle = strings.cancel});
    // The form stands in the middle while it fits, and scrolls when a step makes it taller.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* area =
        scrolling(box(column({.padding = {0, 24, 0, 24}}, {stretch(), aligned(form, Qt::AlignHCenter), stretch()})));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(area);
    dialog->setPalette(QPalette(QColor(ZVVantrell::bg)));
    dialog->setAutoFillBackground(true);
    // A small screen at a large scale holds the dialog whole, its form scrolled: 1024 × 600 at 1.5 is 400 points high.
    const QScreen* screen = dialog->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect(QPoint(), ZVSignInMetrics::size);
    const QSize size = signInDialogSize(free.size(), kTitleBar, area->verticalScrollBar()->sizeHint().width());
    dialog->resize(size);
    if (size.height() < ZVSignInMetrics::size.height())
        dialog->move(free.x() + (free.width() - size.width()) / 2, free.y());
    QObject::connect(dialog, &QObject::destroyed, this, [this, model = dialogSignIn_] {
        if (dialogSignIn_ == model) dialogSignIn_ = nullptr;
        abandon(*model, isSignedIn() || windowSignIn.peek());
    });
    signInDialog_ = dialog;
    dialog->show();
}

void ZVAccountHub::closeSignInDialog() {
    if (signInDialog_) signInDialog_->close();
}

QSize signInDialogSize(QSize available, int titleBar, int scrollBar) {
    const int height = std::clamp(available.height() - titleBar, 0, ZVSignInMetrics::size.height());
    const bool scrolls = height < ZVSignInMetrics::size.height();
    return {ZVSignInMetrics::size.width() + (scrolls ? scrollBar : 0), height};
}

QWidget* ZVAccountHub::dialogParent() const {
    if (sheetParent) {
        if (QWidget* parent = sheetParent(); parent && parent->isVisible()) return parent;
    }
    return QApplication::activeWindow();
}

// The profile

ZVProfileSettingsLink& ZVAccountHub::attachProfile(ZVAppKind app, std::vector<ZVProfileSettingsLink::Item> items,
                                                   std::shared_ptr<ZVProfileStore> store,
                                                   std::shared_ptr<ZVProfileClient> client, double delaySeconds,
                                                   std::shared_ptr<ZVApiRoute> route) {
    if (profileLink_) return *profileLink_;
    if (!store) store = std::make_shared<ZVProfileStore>(ZVProfileStore::defaultURL(app), clock_, log_);
    if (!client) client = std::make_shared<ZVProfileClient>(std::move(route), log_);
    sync_ = std::make_unique<ZVProfileSync>(std::move(store), *session_, std::move(client), clock_, log_,
                                            ZVProfileSync::Schedule{.idleInterval = kProfileIdleSeconds});
    profileLink_ = std::make_unique<ZVProfileSettingsLink>(*sync_, std::move(items), delaySeconds, clock_, log_);
    profileLink_->watch(*session_);
    return *profileLink_;
}

void ZVAccountHub::flushProfile() {
    if (profileLink_) profileLink_->flush();
}

std::optional<ZVAccountHub::SyncLine> ZVAccountHub::syncLine() const {
    if (!isSignedIn()) return std::nullopt;
    if (previewSync_) return previewSync_;
    if (!sync_) return std::nullopt;
    using Kind = ZVProfileSyncState::Kind;
    switch (sync_->state().kind) {
    case Kind::syncing: return SyncLine{.kind = SyncLine::Kind::syncing};
    case Kind::offline: return SyncLine{.kind = SyncLine::Kind::offline};
    case Kind::error: return SyncLine{.kind = SyncLine::Kind::paused};
    case Kind::idle: break;
    }
    const auto last = sync_->lastSync();
    return last ? SyncLine{.time = last} : SyncLine{.kind = SyncLine::Kind::syncing};
}

std::optional<ZVAccountHub::Security> ZVAccountHub::security() const {
    return securityProvider ? securityProvider() : std::nullopt;
}

// The photo

void ZVAccountHub::choosePhoto() {
    const QString file =
        QFileDialog::getOpenFileName(dialogParent(), {}, {}, "Images (*.png *.jpg *.jpeg *.heic *.webp)");
    if (file.isEmpty()) return;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    cropAndSave(reader.read());
}

void ZVAccountHub::pastePhoto() {
    const QImage pasted = QApplication::clipboard()->image();
    if (pasted.isNull()) {
        photo_.problem = AccountPhoto::Problem::clipboardEmpty;
        return;
    }
    cropAndSave(pasted);
}

void ZVAccountHub::cropAndSave(const std::optional<QImage>& picture) {
    if (!picture || picture->isNull()) {
        photo_.problem = AccountPhoto::Problem::unreadable;
        return;
    }
    photo_.save(*picture); // kept square, cut from the middle
}

} // namespace zv
