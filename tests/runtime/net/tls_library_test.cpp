#include "runtime/net/tls_library.h"

#include <gmock/gmock.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zv {
namespace {

/// A thread that has used TLS, and ends only once the process has begun to exit, as one of Qt's may.
struct LateThread {
    void start() {
        thread = std::thread([this] {
            unsigned char byte = 0;
            static_cast<void>(RAND_bytes(&byte, 1)); // so that OpenSSL keeps something for this thread
            std::unique_lock lock(mutex);
            used = true;
            changed.notify_all();
            changed.wait(lock, [this] { return mayEnd; });
            libraryWasThere = OPENSSL_init_crypto(0, nullptr) == 1;
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return used; });
    }

    void end() {
        {
            const std::lock_guard lock(mutex);
            mayEnd = true;
        }
        changed.notify_all();
        thread.join();
        if (!libraryWasThere) std::fputs("the thread found the TLS library gone\n", stderr);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool used = false;
    bool mayEnd = false;
    bool libraryWasThere = false;
    std::thread thread;
};

// Under the address sanitizer, a share of the thread's left behind would also fail the exit.
TEST(TlsLibrary, StaysForAThreadThatEndsWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static LateThread late;
            // Registered before the thread's first use of TLS, this handler runs after any that the library adds.
            if (std::atexit([] { late.end(); }) != 0) std::_Exit(2);
            late.start();
            std::exit(0); // NOLINT(concurrency-mt-unsafe): the exit with its handlers is what this test is about.
        },
        testing::ExitedWithCode(0), testing::IsEmpty());
}

} // namespace
} // namespace zv
