#pragma once

#include "services/account/account_session.h"

#include <concepts>
#include <exception>
#include <type_traits>

namespace zv {

/// Authorises requests for one user only. A pass spans many requests, and the session hands each the token of
/// whoever is signed in by then; without this, one account's records could travel to another. Main thread only.
class ProfileAccess {
public:
    /// Another user is signed in now.
    struct UserLeft : Cancelled {};

    ProfileAccess(ZVAccountSession& session, QString userId) : session_(&session), userId_(std::move(userId)) {}

    [[nodiscard]] const QString& userId() const { return userId_; }

    /// As the session's `authorized`, but nothing is sent and no answer is given once the user has left. With
    /// nobody signed in since, that is `notSignedIn`; an error of the request stands.
    template <std::invocable<QString> Call, class Request = std::invoke_result_t<Call&, QString>>
    Request authorized(Call call) const {
        requireUser();
        try {
            if constexpr (std::is_void_v<typename Request::Result>) {
                co_await session_->authorized(call);
                requireUser();
            } else {
                auto answer = co_await session_->authorized(call);
                requireUser();
                co_return answer;
            }
        } catch (const ZVAccountError&) {
            // The error that ended the session, or the request's own when nobody took over, is the one to report.
            if (session_->user()) requireUser();
            throw;
        }
    }

private:
    void requireUser() const {
        const auto user = session_->user();
        if (!user) throw ZVAccountError(ZVAccountError::Kind::notSignedIn);
        if (user->id != userId_) throw UserLeft();
    }

    ZVAccountSession* session_;
    QString userId_;
};

} // namespace zv
