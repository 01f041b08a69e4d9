#pragma once

/// What is given in confidence at start. Every user of the computer can read a command line, so a link and a token
/// may come by standard input or a file instead, and are held only in the copy of the arguments in memory.

#include <QStringList>

#include <variant>

namespace zv {

/// `--join -` reads the link from `input` (its first line); `--relay-token-file FILE` reads the relay's token from
/// the file (its first line; also /dev/fd/N). The arguments then hold them as `--join LINK` and `--relay-token
/// TOKEN`. A text saying what is missing when either holds nothing.
[[nodiscard]] std::variant<QStringList, QString> withGivenSecrets(QStringList arguments, int input);

} // namespace zv
