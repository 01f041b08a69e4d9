#pragma once

#include "runtime/properties.h"
#include "services/account/account_session.h"
#include "services/signin/identity.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zv {

/// The state machine behind the sign-in form: its six pages, what was typed, and what is under way.
///
/// No operation throws: a failure ends in `error`. A result that arrives after `cancel` changes nothing here.
/// Main thread only.
class ZVSignInModel {
    template <class T>
    using State = Published<T, ZVSignInModel>;

public:
    enum class Step { signIn, create, verify, forgotEmail, forgotCode, forgotNew };

    struct Resend {
        bool operator==(const Resend&) const = default;
    };
    /// What `tryAgain` repeats: a page's primary action, a provider's sign-in, or the request for a new code.
    using Retry = std::variant<Step, ZVIdentityKind, Resend>;

    static constexpr int minPassword = 10; ///< Graphemes.
    static constexpr int codeLength = 6;
    static constexpr double codeLifetime = 600;  ///< Seconds.
    static constexpr double resendCooldown = 60; ///< Seconds.

    ZVSignInModel(std::shared_ptr<ZVAccountSession> session, ZVLocale locale, Step step = Step::signIn,
                  ZVIdentityProviders providers = {}, const Clock& clock = systemClock(),
                  std::function<void()> onSignedIn = {});

    State<Step> step;
    Observable<QString> name;
    Observable<QString> email;
    Observable<QString> password;
    Observable<QString> newPassword;
    Observable<QString> confirmPassword;
    Hooked<QString> code; ///< Whatever is assigned, it holds at most six ASCII digits.

    State<std::optional<ZVAccountError>> error;
    State<bool> busy;
    State<std::optional<double>> codeSentAt;
    State<std::optional<Retry>> unreachable;           ///< Present while the form shows its unreachable page.
    State<std::optional<ZVIdentityKind>> identityBusy; ///< The provider whose own page is open.

    const std::shared_ptr<ZVAccountSession> session;
    ZVLocale locale; ///< The language of a new account's e-mails.
    Observable<ZVIdentityProviders> providers;
    /// Runs while `busy` is still true. It may cancel the model, but not destroy it.
    std::function<void()> onSignedIn;

    [[nodiscard]] QString trimmedEmail() const;
    [[nodiscard]] bool canSubmit() const;
    [[nodiscard]] bool passwordsMismatch() const;
    [[nodiscard]] double currentDate() const { return clock_.now(); }

    // Pages

    void go(Step page);
    void showSignIn() { go(Step::signIn); }
    void showCreate() { go(Step::create); }
    void showForgot() { go(Step::forgotEmail); }
    /// Leaves `verify` for the page that led there.
    void changeEmail();
    /// Leaves the unreachable page.
    void back();
    void report(const ZVAccountError& failure) { error = failure; }

    // Operations

    /// The primary action of the current page, if `canSubmit`.
    Task<> submit();
    Task<> signIn(ZVIdentityKind kind);
    /// Asks for a new code, unless the last one was sent too recently.
    Task<> resend();
    Task<> tryAgain();
    /// Submits a code that has become complete.
    Task<> codeEdited();

    /// These run `submit`, `signIn`, `resend` and `tryAgain` as tasks of the model.
    void start();
    void start(ZVIdentityKind kind);
    void startResend();
    void startTryAgain();
    /// Abandons the running operation, if there is one.
    void cancel();

    // Countdowns, in seconds

    /// None before a code was sent.
    [[nodiscard]] std::optional<double> expiresIn(double time) const;
    [[nodiscard]] double resendIn(double time) const;
    /// "9:59", rounded up.
    [[nodiscard]] static QString clock(double seconds);

    [[nodiscard]] static QString cleanCode(const QString& text);
    [[nodiscard]] static bool isUnreachable(const ZVAccountError& failure);

    void setSentForTests(double time) { codeSentAt = time; }
    void setBusyForShots(std::optional<ZVIdentityKind> kind);
    void setUnreachableForShots(Retry retry);

private:
    /// The number of an operation; only the latest one may apply its results.
    using Operation = std::int64_t;

    Operation begin();
    void end(Operation operation);
    [[nodiscard]] bool isCurrent(Operation operation) const { return operation == generation_; }
    Task<std::optional<ZVAccountError>> failureOf(Operation operation, Task<> work);
    void run(Task<> operation);

    Task<> submitPage(Operation operation);
    Task<> createAccount(Operation operation);
    Task<> signInThrough(Operation operation, ZVIdentityKind kind);
    Task<> requestCode(Operation operation);
    void askForCode(Step page);
    void signedIn();
    void fail(const ZVAccountError& failure);
    void showFailure(const ZVAccountError& failure, Retry retry);
    [[nodiscard]] bool isOnCodePage() const;

    const Clock& clock_;
    Step verifyFrom_ = Step::signIn;
    Operation generation_ = 0;
    TaskHandle task_;
    TaskScope tasks_;
};

} // namespace zv
