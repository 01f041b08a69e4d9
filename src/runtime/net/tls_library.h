#pragma once

namespace zv {

/// Keeps OpenSSL, the library under Qt's TLS, until the process has gone. Called first in `main` by every program
/// that uses TLS, before anything does: only the library's first set-up decides this.
///
/// By default OpenSSL frees all it holds in an exit handler of its own, as if no other thread were left by then. A
/// thread of Qt's may be: Qt's wait for a thread returns before the thread lets go of what OpenSSL keeps for each
/// thread, and a manager of HTTP connections waits for its thread only a few seconds. Such a thread, ending after
/// that handler, would leave its share behind, or let go of it while the handler frees what it points into. The
/// system takes back what is left once the process has gone.
void keepTlsLibraryUntilExit();

} // namespace zv
