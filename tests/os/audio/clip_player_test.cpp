#include "os/audio/clip_player.h"

#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zv::os {
namespace {

TEST(ClipPlayer, RefusesAnEmptyClip) {
    const test::PrivatePipeWire daemon;
    EXPECT_FALSE(ClipPlayer::play({{}, 48000}, false));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(ClipPlayer::play({{0.5f}, 0}, true));
}

TEST(ClipPlayer, OffersItsStreamToTheSoundServerWhenThereIsOne) {
    EXPECT_FALSE(ClipPlayer::play({std::vector<float>(480, 0.25f), 48000}, true)) << "no sound server yet";
    const test::PrivatePipeWire daemon;
    const auto player = ClipPlayer::play({std::vector<float>(480, 0.25f), 48000}, true);
    ASSERT_TRUE(player) << errno;
    EXPECT_FALSE(player->finished());
}

} // namespace
} // namespace zv::os
