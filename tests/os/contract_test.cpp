#include "os/contract.h"

#include "support/system/broken_rule.h"

namespace zv::os {
namespace {

TEST(Contract, AKeptRuleCostsNothingButItsTest) {
    int tested = 0;
    EXPECT_TRUE(ZV_EXPECT(++tested == 1, "tested once"));
    EXPECT_EQ(tested, 1);
}

TEST(Contract, ABrokenRuleStopsABuildWithAssertionsAndIsRefusedInARelease) {
    bool fellBack = false;
    EXPECT_BROKEN_RULE(fellBack = !ZV_EXPECT(fellBack, "a rule of the test"), "a rule of the test",
                       EXPECT_TRUE(fellBack));
}

} // namespace
} // namespace zv::os
