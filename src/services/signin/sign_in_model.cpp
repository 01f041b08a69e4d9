#include "services/signin/sign_in_model.h"

#include "runtime/text.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

using Kind = ZVAccountError::Kind;

constexpr int kServiceDidNotSay = 0;

ZVAccountError unexplained() {
    ZVAccountError error(Kind::unknown);
    error.status = kServiceDidNotSay;
    return error;
}

} // namespace

ZVSignInModel::ZVSignInModel(std::shared_ptr<ZVAccountSession> session, ZVLocale locale, Step step,
                             ZVIdentityProviders providers, const Clock& clock, std::function<void()> onSignedIn)
    : step(step),
      code(QString(), FollowUp::onChange,
           [this] {
               const QString clean = cleanCode(code.peek());
               if (clean != code.peek()) code = clean;
           }),
      session(std::move(session)),
      locale(locale),
      providers(std::move(providers)),
      onSignedIn(std::move(onSignedIn)),
      clock_(clock) {}

// Derived values

QString ZVSignInModel::trimmedEmail() const {
    return email().trimmed();
}

bool ZVSignInModel::canSubmit() const {
    if (busy()) return false;
    switch (step()) {
    case Step::signIn: return !trimmedEmail().isEmpty() && !password().isEmpty();
    case Step::create: return !trimSpaces(name()).isEmpty() && !trimmedEmail().isEmpty() && !password().isEmpty();
    case Step::verify:
    case Step::forgotCode: return code().size() == codeLength;
    case Step::forgotEmail: return !trimmedEmail().isEmpty();
    case Step::forgotNew: return !newPassword().isEmpty() && confirmPassword() == newPassword();
    }
    return false;
}

bool ZVSignInModel::passwordsMismatch() const {
    return step() == Step::forgotNew && !confirmPassword().isEmpty() && confirmPassword() != newPassword();
}

// Pages

void ZVSignInModel::go(Step page) {
    error = std::nullopt;
    unreachable = std::nullopt;
    code = QString();
    confirmPassword = QString();
    step = page;
}

void ZVSignInModel::changeEmail() {
    session->cancelVerification();
    go(verifyFrom_ == Step::create ? Step::create : Step::signIn);
}

void ZVSignInModel::back() {
    unreachable = std::nullopt;
    error = std::nullopt;
}

void ZVSignInModel::askForCode(Step page) {
    codeSentAt = clock_.now();
    code = QString();
    step = page;
}

void ZVSignInModel::signedIn() {
    password = QString();
    newPassword = QString();
    confirmPassword = QString();
    code = QString();
    if (onSignedIn) onSignedIn();
}

// The bracket around every operation

ZVSignInModel::Operation ZVSignInModel::begin() {
    ++generation_;
    busy = true;
    error = std::nullopt;
    unreachable = std::nullopt;
    return generation_;
}

void ZVSignInModel::end(Operation operation) {
    if (!isCurrent(operation)) return;
    busy = false;
    identityBusy = std::nullopt;
    task_ = {};
}

void ZVSignInModel::cancel() {
    if (!busy()) return;
    ++generation_;
    std::exchange(task_, {}).cancel();
    if (const auto kind = identityBusy()) {
        if (const auto provider = providers()[*kind]) provider->cancel();
        identityBusy = std::nullopt;
    }
    busy = false;
}

Task<std::optional<ZVAccountError>> ZVSignInModel::failureOf(Operation operation, Task<> work) {
    try {
        co_await work;
        co_return std::nullopt;
    } catch (const ZVAccountError& failure) {
        co_return failure;
    } catch (const Cancelled&) {
        co_return std::nullopt; // the user or the owner stopped it
    } catch (const std::exception&) {
        co_return isCurrent(operation) ? std::optional(unexplained()) : std::nullopt;
    }
}

// Submitting a page

Task<> ZVSignInModel::submit() {
    if (!canSubmit()) co_return;
    const Operation operation = begin();
    const auto failure = co_await failureOf(operation, submitPage(operation));
    if (failure && isCurrent(operation)) fail(*failure);
    end(operation);
}

Task<> ZVSignInModel::submitPage(Operation operation) {
    const QString address = trimmedEmail();
    switch (step()) {
    case Step::signIn:
        co_await session->login(address, password());
        if (isCurrent(operation)) signedIn();
        break;
    case Step::create: co_await createAccount(operation); break;
    case Step::verify:
        co_await session->verifyEmail(address, code(), password());
        if (isCurrent(operation)) signedIn();
        break;
    case Step::forgotEmail:
        co_await session->forgotPassword(address);
        if (isCurrent(operation)) askForCode(Step::forgotCode);
        break;
    case Step::forgotCode: step = Step::forgotNew; break;
    case Step::forgotNew:
        if (graphemeCount(newPassword()) < minPassword) throw ZVAccountError(Kind::weakPassword);
        co_await session->resetPassword(address, code(), newPassword());
        if (isCurrent(operation)) signedIn();
        break;
    }
}

Task<> ZVSignInModel::createAccount(Operation operation) {
    if (graphemeCount(password()) < minPassword) throw ZVAccountError(Kind::weakPassword);
    const bool signedInAtOnce =
        co_await session->registerAccount(trimmedEmail(), password(), trimSpaces(name()), locale);
    if (!isCurrent(operation)) co_return;
    if (signedInAtOnce) co_return signedIn();
    verifyFrom_ = Step::create;
    askForCode(Step::verify);
}

void ZVSignInModel::fail(const ZVAccountError& failure) {
    if (failure.kind == Kind::emailNotVerified && step() == Step::signIn) {
        verifyFrom_ = Step::signIn;
        return askForCode(Step::verify);
    }
    error = failure;
    if (isUnreachable(failure)) {
        unreachable = Retry(step());
        return;
    }
    switch (step()) {
    case Step::signIn:
    case Step::create: password = QString(); break;
    case Step::verify:
        if (failure.kind == Kind::codeInvalid) code = QString();
        break;
    case Step::forgotNew:
        newPassword = QString();
        confirmPassword = QString();
        if (failure.kind == Kind::codeInvalid) {
            code = QString();
            step = Step::forgotCode;
        }
        break;
    case Step::forgotEmail:
    case Step::forgotCode: break;
    }
}

void ZVSignInModel::showFailure(const ZVAccountError& failure, Retry retry) {
    error = failure;
    if (isUnreachable(failure)) unreachable = std::move(retry);
}

// Identity providers

Task<> ZVSignInModel::signIn(ZVIdentityKind kind) {
    if (busy()) co_return;
    const auto provider = providers()[kind];
    if (!provider) co_return;
    const Operation operation = begin();
    identityBusy = kind;
    try {
        co_await signInThrough(operation, kind);
    } catch (const ZVIdentityError& failure) {
        if (isCurrent(operation) && failure.kind == ZVIdentityError::Kind::failed) {
            error = ZVAccountError(Kind::tokenInvalid);
        }
    } catch (const ZVAccountError& failure) {
        if (isCurrent(operation)) showFailure(failure, kind);
    } catch (const Cancelled&) {
        // The user or the owner stopped it.
    } catch (const std::exception&) {
        if (isCurrent(operation)) error = unexplained();
    }
    end(operation);
}

Task<> ZVSignInModel::signInThrough(Operation operation, ZVIdentityKind kind) {
    const auto provider = providers()[kind];
    // The provider sees only the hash; the service checks the token against the raw nonce.
    const QString nonce = ZVIdentityRandom::nonce();
    const ZVIdentityCredential credential = co_await provider->signIn(ZVIdentityRandom::sha256hex(nonce));
    if (!isCurrent(operation)) co_return;
    identityBusy = std::nullopt;
    if (kind == ZVIdentityKind::google) {
        co_await session->loginGoogle(credential.idToken, nonce, credential.name);
    } else {
        co_await session->loginApple(credential.idToken, nonce, credential.name);
    }
    if (isCurrent(operation)) signedIn();
}

// Codes

Task<> ZVSignInModel::resend() {
    if (busy() || resendIn(clock_.now()) != 0 || !isOnCodePage()) co_return;
    const Operation operation = begin();
    try {
        co_await requestCode(operation);
    } catch (const ZVAccountError& failure) {
        if (isCurrent(operation)) showFailure(failure, Resend());
    } catch (const Cancelled&) {
    } catch (const std::exception&) {
        if (isCurrent(operation)) error = unexplained();
    }
    end(operation);
}

Task<> ZVSignInModel::requestCode(Operation operation) {
    const auto purpose = step() == Step::verify ? ZVCodePurpose::verifyEmail : ZVCodePurpose::resetPassword;
    co_await session->resendCode(trimmedEmail(), purpose);
    if (isCurrent(operation)) codeSentAt = clock_.now();
}

bool ZVSignInModel::isOnCodePage() const {
    return step() == Step::verify || step() == Step::forgotCode;
}

Task<> ZVSignInModel::codeEdited() {
    if (isOnCodePage() && code().size() == codeLength) co_await submit();
}

Task<> ZVSignInModel::tryAgain() {
    const auto retry = unreachable();
    if (!retry || busy()) co_return;
    unreachable = std::nullopt;
    error = std::nullopt;
    if (std::holds_alternative<Resend>(*retry)) {
        co_await resend();
    } else if (const auto* kind = std::get_if<ZVIdentityKind>(&*retry)) {
        co_await signIn(*kind);
    } else if (std::get<Step>(*retry) == step()) {
        co_await submit();
    }
}

// Tasks of the model

void ZVSignInModel::run(Task<> operation) {
    task_ = tasks_.start(std::move(operation));
}

void ZVSignInModel::start() {
    run(submit());
}

void ZVSignInModel::start(ZVIdentityKind kind) {
    run(signIn(kind));
}

void ZVSignInModel::startResend() {
    run(resend());
}

void ZVSignInModel::startTryAgain() {
    run(tryAgain());
}

// Countdowns

std::optional<double> ZVSignInModel::expiresIn(double time) const {
    const auto sent = codeSentAt();
    if (!sent) return std::nullopt;
    return std::max(0.0, codeLifetime - (time - *sent));
}

double ZVSignInModel::resendIn(double time) const {
    const auto sent = codeSentAt();
    return sent ? std::max(0.0, resendCooldown - (time - *sent)) : 0.0;
}

QString ZVSignInModel::clock(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(std::clamp(seconds, 0.0, 1e12)));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString ZVSignInModel::cleanCode(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= '0' && c <= '9' && digits.size() < codeLength) digits += c;
    }
    return digits;
}

bool ZVSignInModel::isUnreachable(const ZVAccountError& failure) {
    switch (failure.kind) {
    case Kind::offline:
    case Kind::unreachable:
    case Kind::malformedResponse: return true;
    case Kind::serverUnavailable: return failure.status == 502 || failure.status == 503 || failure.status == 504;
    default: return false;
    }
}

// For pictures and tests

void ZVSignInModel::setBusyForShots(std::optional<ZVIdentityKind> kind) {
    busy = true;
    identityBusy = kind;
}

void ZVSignInModel::setUnreachableForShots(Retry retry) {
    error = ZVAccountError(Kind::offline);
    unreachable = std::move(retry);
}

} // namespace zv
