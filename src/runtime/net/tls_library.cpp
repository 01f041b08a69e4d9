#include "runtime/net/tls_library.h"

#include <openssl/crypto.h>

namespace zv {

void keepTlsLibraryUntilExit() {
    // Nothing to do when it fails: the library cannot start then, and each connection says so.
    static_cast<void>(OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr));
}

} // namespace zv
