#include "os/files.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace zv {
namespace {

// Tests that run side by side set up in the same temporary folder, often in the same moment. A file that another
// could still open by name, and bind in place of its own, would carry that test's names into this one.
TEST(OwnNamespaces, KeepTheirSystemFilesWhereNoOtherTestCanReachThem) {
    if (!test::inOwnNamespaces({{"own.test", "127.0.0.7"}})) return;
    test::setNamedGroups({{"netdev", 1007}});

    for (const char* file : {"/etc/hosts", "/etc/group"}) {
        EXPECT_EQ(std::filesystem::hard_link_count(file), 0U) << file;
    }
    EXPECT_THAT(os::readFile("/etc/hosts").value_or(""), testing::HasSubstr("127.0.0.7 own.test\n"));
    EXPECT_THAT(os::readFile("/etc/group").value_or(""), testing::HasSubstr("netdev:x:1007:\n"));
}

} // namespace
} // namespace zv
