#pragma once

#include <functional>

class QObject;

namespace zv {

/// For as long as `owner` lives, SIGTERM, SIGINT and SIGHUP call `quit` from the event loop.
/// The same signal a second time ends the process at once.
void onQuitSignal(QObject* owner, std::function<void()> quit);

} // namespace zv
