#pragma once

/// The options that the program reads from its command line, for a check made before anything starts. Main thread.

#include <QStringList>

#include <optional>

namespace zv {

/// What is wrong with a command line (the program's name first): an option that the program does not know, or one
/// that lacks its value. None when every option is known. Links and other words that are no option pass: a start
/// hands on the links and leaves the rest alone.
[[nodiscard]] std::optional<QString> commandLineFault(const QStringList& arguments);

} // namespace zv
