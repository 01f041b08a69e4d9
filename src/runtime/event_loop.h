#pragma once

/// Handing work to a later turn of an event loop, from its own thread or from another.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace zv {

/// Runs `work` on a later turn of this thread's event loop, in the order of posting.
void post(std::function<void()> work);

/// How many pieces of work this thread has posted; a test tells from it when all has gone quiet.
[[nodiscard]] std::uint64_t postedCount();

/// Receives work from any thread and runs it on the thread that made it.
/// Work that arrives after it is destroyed, or is still waiting then, is dropped.
class Mailbox {
    struct State;

public:
    /// May be copied to any thread and outlive the mailbox.
    class Sender {
    public:
        Sender() = default;
        void post(std::function<void()> work) const;

    private:
        friend class Mailbox;
        explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    Mailbox();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    [[nodiscard]] Sender sender() const { return Sender(state_); }
    void post(std::function<void()> work) const { sender().post(std::move(work)); }

private:
    std::shared_ptr<State> state_;
};

/// Tells callbacks, and code that has just called one, whether their object still exists. One thread only.
class Lifetime {
public:
    using Token = std::weak_ptr<const void>;

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    /// Expires with the owner, or at `renew`.
    [[nodiscard]] Token token() const { return alive_; }

    /// Disowns every token and guarded callback given out so far.
    void renew() { alive_ = std::make_shared<char>(); }

    /// `callback`, made to do nothing once the owner is gone.
    template <class Callback>
    [[nodiscard]] auto guard(Callback callback) const {
        return [token = token(), callback = std::move(callback)](auto&&... arguments) mutable {
            if (!token.expired()) callback(std::forward<decltype(arguments)>(arguments)...);
        };
    }

private:
    std::shared_ptr<const void> alive_ = std::make_shared<char>();
};

} // namespace zv
