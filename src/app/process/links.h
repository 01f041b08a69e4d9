#pragma once

/// Links that arrive on the command line. They stay strings, and out of the log: a fragment is a room's key.

#include <QStringList>

namespace zv {

/// Those of `links` that have the application's own scheme, in their order.
[[nodiscard]] QStringList ownLinks(const QStringList& links);

/// What the desktop asked this launch to open. The value of `--join` is not among them: `AppSession` opens it.
[[nodiscard]] QStringList launchLinks(QStringList arguments);

} // namespace zv
