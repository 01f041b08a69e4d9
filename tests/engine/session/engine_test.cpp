#include "engine/session/engine.h"

#include "engine/device/audio_device.h"
#include "engine/session/audio/audio_path.h"
#include "engine/session/audio/calibration.h"
#include "engine/session/core/perf.h"
#include "engine/session/network/session_desk.h"
#include "engine/session/network/weak_link.h"
#include "os/files.h"
#include "support/basics/damaged_files.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/log/captured_log.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

#include <future>

namespace zv {
namespace {

TEST(EngineStart, SaysWhyItFails) {
    const test::TempFolder folder;
    std::atomic<std::uint32_t> cardRate{0};
    const struct {
        const char* what;
        std::function<void(zv_pc_cfg&)> spoil;
        int code;
    } cases[] = {
        {"smallest buffer", [](zv_pc_cfg& config) { config.buf_frames = 16; }, 0},
        {"no card", [](zv_pc_cfg& config) { config.sim = false; }, 1},
        {"buffer too large", [](zv_pc_cfg& config) { config.buf_frames = 4097; }, 1},
        {"short token", [](zv_pc_cfg& config) { config.connect = "relay:1", config.relay_token = "1234567"; }, 1},
        {"odd rate", [&](zv_pc_cfg& config) { config.sim_card_sr = &cardRate, config.set_rate = 22050; }, 2},
        {"unknown device", [](zv_pc_cfg& config) { config.sim = false, config.device = "none"; }, 2},
        {"full disk", [](zv_pc_cfg& config) { config.bb_min_free_gb = 1e9; }, 6},
    };
    for (const auto& c : cases) {
        zv_pc_cfg config;
        config.sim = true;
        config.bb_dir = folder.path();
        config.bb_min_free_gb = 0;
        c.spoil(config);
        int code = -1;
        EXPECT_EQ(zv_pc_start(config, &code) != nullptr, c.code == 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

// A device that goes while the engine starts is waited for, as a running card waits for one; only one that was never
// there ends the start (the case above).
TEST(EngineStart, WaitsForADeviceThatVanishesWhileItStartsUntilTheCallerGivesUp) {
    const test::NullDevice stage{.uid = "stage"};
    test::PrivatePipeWire daemon({stage});
    const test::CapturedLog log;
    zv_pc_cfg config;
    config.device = stage.uid;
    config.allow_silent_input = true;
    config.have_C = true;
    config.log = log.get();

    audio::AudioPath path(config);
    daemon.unplug(stage.uid);
    std::future<int> opened = std::async(std::launch::async, [&] { return path.open(); });
    ASSERT_TRUE(test::waitUntil([&] { return log.count("пропало, пока ядро вставало") == 1; }));
    EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);

    daemon.plug(stage);
    EXPECT_EQ(opened.get(), start_code::ok);
    EXPECT_EQ(log.count("вернулось — ядро встаёт дальше"), 1);
    EXPECT_EQ(path.card().facts.rate, 48000U);

    // A caller that no longer wants the engine ends the wait.
    std::atomic<bool> givenUp{false};
    config.give_up = &givenUp;
    audio::AudioPath unwanted(config);
    daemon.unplug(stage.uid);
    std::future<int> abandoned = std::async(std::launch::async, [&] { return unwanted.open(); });
    ASSERT_TRUE(test::waitUntil([&] { return log.count("пропало, пока ядро вставало") == 2; }));
    givenUp = true;
    EXPECT_EQ(abandoned.get(), start_code::audioDevice);

    // One that goes after the card has opened, before its audio flows, is waited for too.
    daemon.plug(stage);
    givenUp = false;
    audio::AudioPath late(config);
    ASSERT_EQ(late.open(), start_code::ok);
    const std::unique_ptr<zv_perf> perf = zv_perf_init(late.sessionFormat(), log.get());
    daemon.unplug(stage.uid);
    ASSERT_TRUE(test::waitUntil([&] { return !zv_audio_find(stage.uid); }));
    std::future<bool> started = std::async(std::launch::async, [&] { return late.start(*perf); });
    ASSERT_TRUE(test::waitUntil([&] { return log.count("пропало, пока ядро вставало") == 3; }));
    daemon.plug(stage);
    EXPECT_TRUE(started.get());
    EXPECT_EQ(log.count("вернулось — ядро встаёт дальше"), 2);
    late.stop();
}

TEST(SessionDesk, NeverHandsOutASessionWithoutItsKey) {
    const os::Key key{1};
    network::SessionDesk desk(nullptr);
    ASSERT_TRUE(desk.attach({.connect = "first:1", .room_secret = &key}));
    EXPECT_FALSE(desk.attach({.connect = "intruder:1"}));
    desk.detach();
    EXPECT_FALSE(desk.takeSession());

    desk.attach({.connect = "second:1", .room_secret = &key});
    const auto order = desk.takeSession();
    EXPECT_EQ(*order.value().roomKey, key);
    EXPECT_TRUE(desk.isAttached(order->generation));
    EXPECT_FALSE(desk.takeSession());
}

TEST(SessionDesk, MovesOnlyARelayedSessionAndOnlySomewhereElse) {
    network::SessionDesk desk(nullptr);
    desk.attach({.connect = "direct:1"});
    EXPECT_FALSE(desk.requestMove({"relay:1"}));
    desk.detach();

    desk.attach({.connect = "relay:1", .relay_token = "12345678"});
    const std::uint32_t generation = desk.takeSession()->generation;
    EXPECT_FALSE(desk.requestMove({"relay:1", "Capitals"}));
    EXPECT_TRUE(desk.requestMove({"relay:1"}));
    EXPECT_FALSE(desk.takeMove(generation));
    desk.requestMove({"relay:2"});
    desk.requestMove({"relay:1"});
    EXPECT_FALSE(desk.takeMove(generation - 1));
    EXPECT_EQ(desk.takeMove(generation).value().address, "relay:1");
}

TEST(WeakLink, StaysMarkedForThreeSecondsAfterItRecovers) {
    const int reasons = network::weakLinkReasons({.anchored = true, .live = true, .margin_ms = 10, .e_rtt = 401});
    EXPECT_EQ(reasons, weak_reason::thinMargin | weak_reason::slowRoundTrip);
    EXPECT_EQ(network::weakLinkReasons({.stat_no_welcome = true, .peer_linked = true}), 0);
    network::WeakLinkHold hold;
    EXPECT_FALSE(hold.update(0, 0));
    EXPECT_TRUE(hold.update(reasons, 1));
    EXPECT_TRUE(hold.update(0, 2));
    EXPECT_TRUE(hold.update(0, 4.9));
    EXPECT_FALSE(hold.update(0, 5));
}

TEST(Calibration, TheLastEntryOfTheCardAndRateWins) {
    const test::PrivateHome home;
    ASSERT_FALSE(os::writeFileAtomically(zv_calib_path(), R"({
        "card@48000": {"C": 100},
        "card@48000": {"rms": 1, "C": -212},
        "card@48000": {"rms": 2},
        "other-card@48000": {"C": 5}
    })"));
    std::int32_t compensation = 0;
    EXPECT_EQ(zv_calib_load("card", 48000, compensation), 0);
    EXPECT_EQ(compensation, -212);
    EXPECT_EQ(zv_calib_load("card", 44100, compensation), -1);
}

TEST(Calibration, FindsNoEntryInWhateverStandsInTheFilesPlaceAndLeavesItThere) {
    // The start then takes C = 0 and says so, as for a missing file.
    const test::PrivateHome home;
    test::expectEachReadAsNothing(zv_calib_path(), [] {
        std::int32_t compensation = 7;
        return zv_calib_load("card", 48000, compensation) == -1 && compensation == 7;
    });
}

} // namespace
} // namespace zv
