#pragma once

/// The options that the program reads from its command line, for a check made before anything starts. Main thread.

#include <QStringList>

#include <optional>

namespace zv {

/// What is wrong with a command line (the program's name first): an option that the program does not know, or one
/// that lacks its value. None when every option is known. Links and other words that are no option pass: a start
/// hands on the links and leaves the rest alone. A command line that asks for a run mode is that mode's, which takes
/// the argument after its option as its value, whatever it is, and ignores the rest; a run mode's option that is the
/// last argument asks for nothing.
[[nodiscard]] std::optional<QString> commandLineFault(const QStringList& arguments);

} // namespace zv
