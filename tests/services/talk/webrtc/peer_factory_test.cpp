#include "services/talk/webrtc/peer_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace zv {
namespace {

// A process's first factory sets WebRTC up before WebRTC says anything, so that nothing below an error reaches the
// standard error. The test runs in a program of its own, whose first factory this is.
TEST(PeerFactory, SetsWebRtcUpWithoutWritingAnythingBelowAnError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { const PeerFactory factory({}, std::make_shared<ZVTAudioDevice>()); }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::IsEmpty());
}

} // namespace
} // namespace zv
