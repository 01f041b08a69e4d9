#include "e2e/engine/studio.h"

#include "os/files.h"
#include "support/basics/build_paths.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <bit>
#include <iostream>

namespace zv::test {
namespace {

nlohmann::json sidecarOf(std::filesystem::path audio) {
    return nlohmann::json::parse(os::readFile(audio.replace_extension(".json")).value_or("{}"));
}

} // namespace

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

std::vector<std::filesystem::path> filesOfSession(const std::filesystem::path& folder, std::uint64_t session) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".caf") continue;
        for (const auto& span : sidecarOf(entry).value("sessions", nlohmann::json::array())) {
            if (span.at("session") == session) files.push_back(entry);
        }
    }
    return files;
}

RecordedFile readRecorded(const std::filesystem::path& path) {
    const nlohmann::json sidecar = sidecarOf(path);
    const nlohmann::json& span = sidecar.at("sessions").back();
    const auto skippedFrames = span.at("from_frame").get<std::int64_t>();
    const std::uint64_t firstTag =
        sidecar.at("c0").get<std::int64_t>() + skippedFrames - span.at("delta_b").get<std::int64_t>();

    std::vector<float> samples = readAudioFile(path);
    samples.erase(samples.begin(), samples.begin() + std::min(2 * skippedFrames, std::ssize(samples)));
    return {path, {firstTag, firstTag + samples.size() / 2}, samples};
}

std::vector<float> readAudioFile(const std::filesystem::path& path) {
    SF_INFO format{};
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_READ, &format), sf_close);
    if (!file) throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));
    std::vector<float> samples(format.frames * format.channels);
    sf_readf_float(file.get(), samples.data(), format.frames);
    return samples;
}

testing::AssertionResult sameAudio(std::span<const float> actual, std::span<const float> expected) {
    if (actual.empty() || actual.size() != expected.size()) {
        return testing::AssertionFailure() << actual.size() << " samples, not " << expected.size();
    }
    for (std::size_t at = 0; at < actual.size(); ++at) {
        if (std::bit_cast<std::uint32_t>(actual[at]) == std::bit_cast<std::uint32_t>(expected[at])) continue;
        return testing::AssertionFailure() << "frame " << at / 2 << " holds " << actual[at] << ", not " << expected[at];
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult equalsTestSignal(std::span<const float> samples, std::uint64_t firstTag) {
    return sameAudio(samples, standin::render(standin::testSignal, firstTag, samples.size() / 2));
}

} // namespace zv::test
