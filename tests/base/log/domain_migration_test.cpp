#include "base/log/domain_migration.h"

#include "support/basics/private_home.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(DomainMigration, CopiesOnceAndOverwritesNothing) {
    const test::PrivateHome home;
    UserDefaults legacy("com.tarnquill.zolvane.performer");
    legacy.setData("a", "bytes");
    legacy.set("b", 1);
    legacy.set(DomainMigration::doneKey, "older");
    ASSERT_TRUE(legacy.synchronize());
    UserDefaults current;
    current.set("b", 2);

    for (const char* foreign : {"com.vantrell.", "org.example.zolvane.performer"}) {
        EXPECT_EQ(DomainMigration::migrateStandardDefaults(foreign, current), 0);
    }
    EXPECT_EQ(DomainMigration::migrateStandardDefaults("com.vantrell.zolvane.performer", current), 1);
    EXPECT_EQ(current.data("a"), "bytes");
    EXPECT_EQ(current.integer("b"), 2);
    EXPECT_EQ(current.text(DomainMigration::doneKey), "com.tarnquill.zolvane.performer");

    current.remove("a");
    EXPECT_EQ(DomainMigration::migrateStandardDefaults("com.vantrell.zolvane.performer", current), 0);
}

} // namespace
} // namespace zv
