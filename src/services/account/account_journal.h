#pragma once

#include "runtime/clock.h"
#include "runtime/text.h"

#include <QString>

/// The account's log, which people send to support: no secret and no personal data may reach it. Any thread.
namespace zv::ZVAccountJournal {

/// A sink that scrubs each line, stamps it with the local time, and hands it to `sink`.
[[nodiscard]] LogLine wrap(LogLine sink, const Clock& clock = systemClock());

/// Hides tokens, URL queries, identifiers and e-mail addresses.
[[nodiscard]] QString scrub(const QString& text);

/// "anna@example.org" becomes "a***@e***.org".
[[nodiscard]] QString maskEmail(const QString& address);

} // namespace zv::ZVAccountJournal
