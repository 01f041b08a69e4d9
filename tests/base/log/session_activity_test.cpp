#include "base/log/session_activity.h"

#include <sys/prctl.h>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(SessionActivity, KeepsTimersTightUntilTheLastActivityEnds) {
    const int usualSlack = ::prctl(PR_GET_TIMERSLACK);
    const SessionActivity activity = SessionActivity::system();
    const auto first = activity.begin(SessionActivity::options, SessionActivity::reason);
    const auto second = activity.begin(SessionActivity::options, SessionActivity::reason);
    activity.end(first);
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK), 1);
    activity.end(second);
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK), usualSlack);
}

} // namespace
} // namespace zv
