#pragma once

#include "engine/session/engine.h"
#include "standins/producer/producer.h"
#include "support/basics/private_home.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"
#include "support/takes/recorded_takes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace zv::test {

inline constexpr std::uint64_t kSecond = 48000;

/// A stand-in producer and a whole engine on the simulated card, whose loop makes take tag t equal minus index t.
class Studio : public testing::Test {
protected:
    Studio();
    /// Shows the engine's log when the test has failed.
    ~Studio() override;

    /// In this process, with `config`; the producer must exist.
    void startEngine();
    /// The same engine as a program of its own.
    [[nodiscard]] Command engineCommand(const std::string& address) const;

    [[nodiscard]] zv_pc_snap snapshot() const;
    [[nodiscard]] bool waitForSnapshot(const std::function<bool(const zv_pc_snap&)>& condition) const;
    /// Until the latest session's take reaches this much further than now.
    [[nodiscard]] bool waitForMoreTake(std::uint64_t frames) const;

    PrivateHome home;
    const std::filesystem::path recordings = home.path() / "recordings";
    const std::filesystem::path logPath = home.path() / "engine.log";
    zv_log_ptr log = zv_log_open(logPath, false);
    zv_pc_cfg config;
    std::optional<standin::Producer> producer;
    zv_pc_ptr engine;
};

[[nodiscard]] testing::AssertionResult equalsTestSignal(std::span<const float> samples, std::uint64_t firstTag);

} // namespace zv::test
