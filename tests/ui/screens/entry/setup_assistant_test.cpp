#include "ui/screens/entry/setup_assistant_view.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(SetupAssistantView, LightsSegmentsByFraction) {
    EXPECT_EQ(SetupAssistantView::litSegments(34, 0.5), 17);
}

} // namespace
} // namespace zv
