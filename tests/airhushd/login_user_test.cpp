#include "airhushd/login_user.h"

#include "os/files.h"
#include "support/basics/temp_folder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Ranges = std::vector<zv_awh_subordinate_ids>;

TEST(LoginUsers, GivesEachSubordinateUidToTheUserWhoOwnsIt) {
    const auto uidOf = [](const std::string& name) {
        return name == "anna" ? std::optional<uid_t>(1000) : std::nullopt;
    };
    EXPECT_EQ(zv_awh_parse_subordinate_ids("anna:100000:65536\n1001:165536:10\nghost:1:2\n"
                                           "broken\nanna:x:1\nanna:5:\n\nanna:7:1",
                                           uidOf),
              (Ranges{{100000, 65536, 1000}, {165536, 10, 1001}, {7, 1, 1000}}));

    const test::TempFolder folder;
    zv_awh_login_users users((folder / "subuid").string());
    EXPECT_EQ(users.of(100000), 100000U) << "without the file every uid is its own";
    ASSERT_FALSE(os::writeFileAtomically(folder / "subuid", "1000:100000:65536\n0:1000000:65536\n"));
    for (const auto& [uid, user] : {std::pair<uid_t, uid_t>{99999, 99999},
                                    {1000005, 1000005},
                                    {100000, 1000},
                                    {165535, 1000},
                                    {165536, 165536},
                                    {1000, 1000},
                                    {0, 0}}) {
        EXPECT_EQ(users.of(uid), user) << uid;
    }
    ASSERT_FALSE(os::writeFileAtomically(folder / "subuid", "1001:100000:65536\n"));
    EXPECT_EQ(users.of(100000), 1001U) << "read again once changed";
}

} // namespace
} // namespace zv
