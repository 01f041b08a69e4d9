#include "e2e/engine/studio.h"

#include "os/files.h"
#include "support/basics/build_paths.h"

#include <iostream>

namespace zv::test {

Studio::Studio() {
    config.sim = true;
    config.log = log.get();
    config.bb_dir = recordings;
    config.bb_low_disk_ok = true;
}

Studio::~Studio() {
    engine.reset();
    if (HasFailure()) std::cerr << os::readFile(logPath).value_or("");
}

void Studio::startEngine() {
    engine.reset();
    config.connect = producer->address();
    engine = zv_pc_start(config);
    ASSERT_TRUE(engine);
}

Command Studio::engineCommand(const std::string& address) const {
    return {programPath("zv-engine"), "--sim-card", "--connect", address, "--bb-dir", recordings,
            "--bb-low-disk-ok",       "--log",      logPath};
}

zv_pc_snap Studio::snapshot() const {
    zv_pc_snap state;
    zv_pc_snapshot(engine.get(), state);
    return state;
}

bool Studio::waitForSnapshot(const std::function<bool(const zv_pc_snap&)>& condition) const {
    return waitUntil([&] { return condition(snapshot()); });
}

bool Studio::waitForMoreTake(std::uint64_t frames) const {
    const std::uint64_t wanted = producer->take().frames() + frames;
    return waitUntil([&] { return producer->take().frames() >= wanted; });
}

testing::AssertionResult equalsTestSignal(std::span<const float> samples, std::uint64_t firstTag) {
    return sameAudio(samples, standin::render(standin::testSignal, firstTag, samples.size() / 2));
}

} // namespace zv::test
