#pragma once

/// What the program can do in place of opening its window: render or check parts of the interface, and end.
/// A run mode builds no `AppSession`, and may run beside an interactive instance.

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

struct RunMode {
    enum class Takes { nothing, value };

    const char* option;
    Takes takes;
    /// Prints its report on standard output and tells whether it succeeded.
    std::function<bool(const QString& value)> run;
};

/// In the order in which they are tried.
[[nodiscard]] std::vector<RunMode> runModes();

/// The first of `modes` that the command line asks for, ready to run. An option that lacks its value asks for none.
[[nodiscard]] std::optional<std::function<bool()>> chooseRunMode(const std::vector<RunMode>& modes,
                                                                 const QStringList& arguments);

} // namespace zv
