#include "support/system/jack_peers.h"

#include "support/system/namespaces.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// JACK's registry in /dev/shm holds eight servers, and a server that is killed keeps its place there: a benchmark
// that starts a server for each of its spans would find no room for its ninth.
TEST(JackServer, LeavesJacksRegistrySoThatMoreThanEightStartOneAfterAnother) {
    if (!test::inOwnNamespaces()) return;
    test::usePrivateSharedMemory();
    for (int server = 1; server <= 9; ++server) {
        ASSERT_NO_THROW(test::JackServer("registry")) << "server " << server;
    }
}

} // namespace
} // namespace zv
