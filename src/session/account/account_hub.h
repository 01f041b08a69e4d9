#pragma once

#include "runtime/properties.h"
#include "services/account/account_session.h"
#include "services/profile/settings/settings_link.h"
#include "services/signin/sign_in_model.h"
#include "ui/kit/account/account_photo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class ZVGoogleIdentityProvider;

/// The controller behind every account screen: it owns the account session, the sign-ins in progress, the
/// profile stack and the user's photo (docs/account.md). Its getters are observable. Main thread only.
class ZVAccountHub : public QObject {
    template <class T>
    using State = Published<T, ZVAccountHub>;

public:
    using Step = ZVSignInModel::Step;
    using LocalPhoto = AccountPhoto::LocalStore;

    /// How well the link to the producer is protected.
    struct Security {
        bool secured = false;
        std::optional<int> code = {}; ///< The four digits that both sides see.
        QString peer = {};

        bool operator==(const Security&) const = default;
    };

    /// Where the profile's synchronisation stands.
    struct SyncLine {
        enum class Kind { synced, syncing, offline, paused };

        Kind kind = Kind::synced;
        std::optional<double> time = {}; ///< Of the last pass, for `synced`.

        bool operator==(const SyncLine&) const = default;
    };

    /// What a hub is made of.
    struct Parts {
        ZVAppKind app = ZVAppKind::artist;
        std::shared_ptr<ZVAccountSession> session;
        std::function<ZVLocale()> locale;
        std::shared_ptr<ZVGoogleIdentityProvider> google = {}; ///< None without a client id.
        std::optional<ZVAvatarCache> avatarCache = {};
        Clock& clock = systemClock();
        LogLine log = [](const QString&) {};
    };

    explicit ZVAccountHub(Parts parts);
    ~ZVAccountHub() override;

    /// Over the keyring and the service. Every line passes through the account journal before it reaches `log`.
    [[nodiscard]] static std::unique_ptr<ZVAccountHub> live(ZVAppKind app, std::function<ZVLocale()> locale,
                                                            LogLine log);
    /// With a sample user, for pictures. It touches neither the network nor the keyring; `offered` stands in for
    /// the providers that a service would take.
    [[nodiscard]] static std::unique_ptr<ZVAccountHub> preview(ZVAppKind app, bool signedIn, bool ru, double now,
                                                               std::optional<SyncLine> sync = {},
                                                               ZVIdentityProviders offered = {});

    const QString appName;                  ///< In capitals: "ARTIST".
    const std::function<ZVLocale()> locale; ///< The language of the interface at this moment.

    // The session

    /// Keeps the session fresh from now on, and tries again at once after a wake or a change of network.
    void start();
    [[nodiscard]] ZVAccountSession& session() const { return *session_; }
    [[nodiscard]] bool isSignedIn() const;
    void retryNow();
    void signOut();
    /// A blank or unchanged name is ignored; a refusal ends in `renameError`.
    void rename(const QString& name);
    State<std::optional<ZVAccountError>> renameError;

    /// Why the service ended the session, until the user signs in again or dismisses it.
    [[nodiscard]] std::optional<ZVAccountSession::ExpiryReason> expiry() const;
    void dismissExpiry() { expiryDismissed_ = true; }

    // Signing in

    State<ZVIdentityProviders> providers; ///< Google only once the service has said that it takes it.
    /// Asks the service which providers it takes.
    void refreshProviders();
    /// Hands a URL to the provider's sign-in. False when it is no provider's callback, and so someone else's.
    bool handleCallback(const QString& url);

    State<std::shared_ptr<ZVSignInModel>> windowSignIn; ///< Of the sign-in that fills the main window, or null.
    [[nodiscard]] bool showsWindowSignIn() const { return windowSignIn() && !isSignedIn(); }
    /// One that is open already is moved to `step`, unless it is busy.
    std::shared_ptr<ZVSignInModel> beginWindowSignIn(Step step);
    void endWindowSignIn(bool signedIn);
    std::function<void(bool signedIn)> onWindowSignInEnded;

    /// Shows the form as a dialog, on the page that signs in or the one that creates an account.
    void openSignIn(bool create);
    /// The window that the hub's dialogs belong to while it is visible; otherwise they take the active one.
    std::function<QWidget*()> sheetParent;

    // The profile

    /// Builds the profile stack, once; a null store or client is made here. The link follows the session.
    ZVProfileSettingsLink& attachProfile(ZVAppKind app, std::vector<ZVProfileSettingsLink::Item> items,
                                         std::shared_ptr<ZVProfileStore> store, std::shared_ptr<ZVProfileClient> client,
                                         double delaySeconds, std::shared_ptr<ZVApiRoute> route);
    /// Writes the changes that still wait for their delay to the store.
    void flushProfile();
    /// Null before `attachProfile`.
    [[nodiscard]] const ZVProfileSync* profileSync() const { return sync_.get(); }
    /// None while nobody is signed in.
    [[nodiscard]] std::optional<SyncLine> syncLine() const;

    // The session link

    /// Asked whenever the account tab shows the link's security; what it reads is followed.
    std::function<std::optional<Security>()> securityProvider;
    [[nodiscard]] std::optional<Security> security() const;

    // The photo

    [[nodiscard]] AccountPhoto& photo() { return photo_; }
    void attachLocalPhoto(LocalPhoto store) { photo_.attachLocal(std::move(store)); }
    /// Both lead to the crop dialog, which saves.
    void choosePhoto();
    void pastePhoto();

private:
    struct Watchers;

    [[nodiscard]] std::shared_ptr<ZVSignInModel> makeSignIn(Step step, std::function<void()> onSignedIn);
    /// Unless `codeStillTaken`, the session also stops waiting for an e-mail code.
    void abandon(ZVSignInModel& model, bool codeStillTaken);
    void closeSignInDialog();
    void followSession();
    Task<> refreshUser();
    [[nodiscard]] QWidget* dialogParent() const;
    void cropAndSave(const std::optional<QImage>& picture);

    std::shared_ptr<ZVAccountSession> session_;
    std::shared_ptr<ZVGoogleIdentityProvider> google_;
    Clock& clock_;
    LogLine log_;
    AccountPhoto photo_;

    Observable<bool> expiryDismissed_;
    std::shared_ptr<ZVSignInModel> dialogSignIn_;
    QPointer<QWidget> signInDialog_;
    QPointer<QWidget> photoDialog_;

    std::unique_ptr<ZVProfileSync> sync_;
    std::unique_ptr<ZVProfileSettingsLink> profileLink_;
    std::optional<SyncLine> previewSync_;

    std::unique_ptr<Watchers> watchers_; ///< From `start` on.
    TaskHandle providerQuery_;
    TaskScope tasks_;
};

/// The sign-in dialog's size on a screen that leaves `available` free: `ZVSignInMetrics::size`, or as much of its
/// height as the screen holds under the window manager's title bar, `titleBar` high; the form then scrolls, and the
/// dialog is wider by the `scrollBar` beside it, where the scroll bar covered the form's right edge and its buttons.
[[nodiscard]] QSize signInDialogSize(QSize available, int titleBar, int scrollBar);

} // namespace zv
