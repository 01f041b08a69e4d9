#pragma once

/// Running Qt's event loop from a test.

#include "runtime/task.h"
#include "support/basics/wait.h"

#include <QByteArray>
#include <QString>
#include <ostream>
#include <stdexcept>

namespace zv::test {

/// Runs everything that is ready now: posted work, observers, woken tasks, and all that these make ready.
void drain();

/// Runs the event loop until `condition` holds; false when it never did.
[[nodiscard]] bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience);

/// Runs the event loop for a while. Only for showing that something does *not* happen.
void spinFor(std::chrono::milliseconds duration);

/// Runs the event loop until the promise is settled; gives its value or throws its error.
template <class T>
T await(Promise<T> promise) {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> result;
    std::exception_ptr error;
    TaskScope scope;
    scope.startNow([&]() -> Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await promise;
            } else {
                result.emplace(co_await promise);
            }
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (!spinUntil([&] { return scope.isIdle(); })) throw std::runtime_error("the task never finished");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

/// The same for a task.
template <class T>
T await(Task<T> task) {
    TaskScope scope;
    return await(scope.share(std::move(task)));
}

} // namespace zv::test

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toPercentEncoding(" \"{}[]:,/=").toStdString() << '"';
}
