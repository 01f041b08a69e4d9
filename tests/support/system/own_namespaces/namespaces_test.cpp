#include "os/files.h"
#include "os/folders.h"
#include "support/system/namespaces.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>

#include <sys/mount.h>
#include <sys/stat.h>

namespace zv {
namespace {

// Tests that run side by side set up in the same temporary folder, often in the same moment. A file that another
// could still open by name, and bind in place of its own, would carry that test's names into this one; and a program
// that a test starts may bind its own file over the test's, which the kernel refuses where the test's was removed.
TEST(OwnNamespaces, KeepTheirSystemFilesWhereNoOtherTestCanReachThemAndAProgramMayBindItsOwn) {
    if (!test::inOwnNamespaces({{"own.test", "127.0.0.7"}})) return;
    test::setNamedGroups({{"netdev", 1007}});

    struct stat shared{};
    struct stat own{};
    ASSERT_EQ(::stat(os::folder(os::Folder::temporary).c_str(), &shared), 0);
    ASSERT_EQ(::stat("/run", &own), 0);
    ASSERT_NE(own.st_dev, shared.st_dev);
    for (const char* file : {"/etc/hosts", "/etc/group"}) {
        struct stat status{};
        ASSERT_EQ(::stat(file, &status), 0) << file;
        EXPECT_EQ(status.st_dev, own.st_dev) << file << " is kept where other tests may reach it";
        EXPECT_EQ(status.st_nlink, 1U) << file;
    }
    EXPECT_THAT(os::readFile("/etc/hosts").value_or(""), testing::HasSubstr("127.0.0.7 own.test\n"));
    EXPECT_THAT(os::readFile("/etc/group").value_or(""), testing::HasSubstr("netdev:x:1007:\n"));

    const std::string programs = "/run/a-programs-hosts";
    ASSERT_FALSE(os::writeFileAtomically(programs, "127.0.0.8 program.test\n", os::kPublicFileMode));
    EXPECT_EQ(::mount(programs.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << os::errorText(errno);
    EXPECT_THAT(os::readFile("/etc/hosts").value_or(""), testing::HasSubstr("program.test"));
}

} // namespace
} // namespace zv
