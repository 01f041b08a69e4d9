#include "support/system/measured_rounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zv {
namespace {

TEST(MeasuredRounds, TakesTheMiddleOfTheRoundsInAnyOrder) {
    const struct {
        std::vector<double> values;
        double median;
    } cases[] = {
        {{4.0}, 4.0},
        {{3.0, 1.0, 2.0}, 2.0},
        {{9.0, 1.0, 1.5}, 1.5},           // one round far off leaves it
        {{4.0, 1.0, 3.0, 2.0}, 2.5},      // the mean of the two in the middle
        {{2.0, 2.0, 7.0, 2.0, 0.5}, 2.0}, // repeated values
    };
    for (const auto& [values, median] : cases) EXPECT_DOUBLE_EQ(test::medianOf(values), median);
    EXPECT_TRUE(std::isnan(test::medianOf({})));
}

TEST(MeasuredRounds, GivesEachFigureAsItsMedianWithTheSpreadAndChecksBeside) {
    const std::vector<test::Figures> rounds = {
        {{"share", 4.0}, {"ratio", 1.50}, {"loudness", 0.14}, {"target >=", 0.01}},
        {{"share", 3.0}, {"ratio", 1.20}, {"loudness", 0.02}, {"target >=", 0.01}, {"once", 7.0}},
        {{"share", 5.0}, {"ratio", 1.30}, {"loudness", 0.15}, {"target >=", 0.01}},
    };
    const test::Figures together = test::figuresOfRounds(rounds, {"ratio"}, {"loudness"});
    const test::Figures expected = {
        {"share", 4.0},      {"ratio", 1.30}, {"ratio, least of the rounds", 1.20}, {"ratio, most of the rounds", 1.50},
        {"loudness", 0.02},                 // every round must pass, so the worst counts
        {"target >=", 0.01}, {"once", 7.0}, // from the only round that gave it
        {"rounds", 3.0},
    };
    EXPECT_EQ(together, expected);
}

} // namespace
} // namespace zv
