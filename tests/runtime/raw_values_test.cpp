#include "runtime/raw_values.h"

#include <QString>

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace zv {
namespace {

enum class Side { left, right, both };

QString rawValue(Side side) {
    switch (side) {
    case Side::left: return "left";
    case Side::right: return "right";
    case Side::both: return "both";
    }
    return {};
}

TEST(CaseNamed, FindsTheCaseOfANameAmongAnyCasesAndNothingForAnyOtherName) {
    constexpr std::array kAll{Side::left, Side::right, Side::both};
    EXPECT_EQ(caseNamed(QString("right"), kAll), Side::right);
    EXPECT_EQ(caseNamed(QString("both"), {Side::left, Side::both}), Side::both);
    EXPECT_EQ(caseNamed(QString("both"), {Side::left, Side::right}), std::nullopt) << "a name outside the cases";
    EXPECT_EQ(caseNamed(QString("Left"), kAll), std::nullopt) << "names are exact";
    EXPECT_EQ(caseNamed(QString(), std::vector<Side>{}), std::nullopt);
    EXPECT_EQ(caseNamed(std::optional<QString>("left"), kAll), Side::left);
    EXPECT_EQ(caseNamed(std::optional<QString>(), kAll), std::nullopt) << "no name at all";
}

} // namespace
} // namespace zv
