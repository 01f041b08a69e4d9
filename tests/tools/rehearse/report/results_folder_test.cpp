#include "os/files.h"
#include "os/folders.h"
#include "standins/service/service.h"
#include "support/basics/private_home.h"
#include "support/system/namespaces.h"
#include "tools/rehearse/results_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace zv::test {
namespace {

ino_t fileOfEtcHosts() {
    struct stat status{};
    EXPECT_EQ(::stat("/etc/hosts", &status), 0);
    return status.st_ino;
}

// Two rehearsals at once each name the service's hosts from a file of their own in their results folder: the second
// neither writes over the file that the first has bound over /etc/hosts nor binds the same one, and neither leaves a
// file under a name of its choosing in the temporary folder that all of the user's programs share.
TEST(Rehearsal, NamesTheServiceHostsFromAFileOfItsOwn) {
    if (!inOwnNamespaces()) return;
    const PrivateHome home;
    std::set<ino_t> bound;
    std::set<std::filesystem::path> results;
    for (int rehearsal = 0; rehearsal < 2; ++rehearsal) {
        const std::filesystem::path folder = rehearsal::newResultsFolder();
        results.insert(folder);
        rehearsal::nameTheServiceHosts(folder);
        bound.insert(fileOfEtcHosts());
        const std::string named = os::readFile("/etc/hosts").value_or("");
        EXPECT_THAT(named, testing::StartsWith("127.0.0.1 localhost\n"));
        for (const NamedHost& host : standin::Service::hosts()) {
            EXPECT_THAT(named, testing::HasSubstr(host.address + ' ' + host.name + '\n')) << host.name;
        }
    }
    EXPECT_EQ(bound.size(), 2U) << "both bound one file";
    std::set<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(os::folder(os::Folder::temporary))) {
        left.insert(entry.path());
    }
    EXPECT_EQ(left, results);
}

} // namespace
} // namespace zv::test
