#pragma once

#include "runtime/event_loop.h"

#include <functional>

namespace zv {

/// Brings calls from WebRTC's threads to the thread that made it, until it is cut or destroyed.
class MainThreadRelay {
public:
    /// `callback`, made callable from any thread. Its arguments are copied.
    template <class... Arguments>
    [[nodiscard]] std::function<void(Arguments...)> operator()(std::function<void(Arguments...)> callback) const {
        return [sender = mailbox_.sender(), guarded = lifetime_.guard(std::move(callback))](Arguments... arguments) {
            sender.post([call = guarded, arguments...]() mutable { call(arguments...); });
        };
    }

    /// Silences every callback that was given out so far, and the calls that are on their way.
    void cut() { lifetime_.renew(); }

private:
    Mailbox mailbox_;
    Lifetime lifetime_;
};

} // namespace zv
