#include "e2e/links/relayed_session.h"

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/segment.h"
#include "engine/link/target.h"
#include "os/files.h"
#include "support/basics/wait.h"
#include "support/link/relayed_pair.h"
#include "support/tls/test_ca.h"

#include <cstring>
#include <iostream>

namespace zv::test {
namespace {

constexpr const char* kRelayIp = "10.8.0.1";
constexpr const char* kPerformerIp = "10.8.0.2";
constexpr std::uint16_t kRelayPort = 443;

standin::Relay::Options namedRelay() {
    standin::Relay::Options options = relayOptions({std::string(hostOfTarget(kRelayAddress))});
    options.address = kRelayIp;
    options.port = kRelayPort;
    return options;
}

standin::ProducerOptions viaRelay(standin::ProducerOptions options, int transport) {
    options.link = relayedEnd(kRelayAddress, transport);
    return options;
}

/// The samples that the blackbox holds for some tags of a session; empty unless one segment has them all.
std::vector<float> captured(const std::filesystem::path& folder, std::uint64_t session, zv_range tags) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        zv_bbseg segment;
        if (entry.path().extension() != ".caf" || zv_bbseg_load(segment, entry.path()) != 0) continue;
        for (const blackbox::Span& span : segment.spans) {
            if (span.key.session != session) continue;
            std::vector<float> samples(2 * tags.length());
            const std::int64_t frames =
                blackbox::readFrames(blackbox::openForReading(entry.path()).get(),
                                     segment.scaleOf(span).frameOf(tags.from) - segment.c0, samples);
            if (std::cmp_equal(frames, tags.length())) return samples;
        }
    }
    return {};
}

} // namespace

zv_range RelayedSession::recordedTags(std::uint64_t session) const {
    zv_range tags{UINT64_MAX, 0};
    for (const auto& entry : std::filesystem::directory_iterator(config.bb_dir)) {
        zv_bbseg segment;
        if (entry.path().extension() != ".caf" || zv_bbseg_load(segment, entry.path()) != 0) continue;
        for (const blackbox::Span& span : segment.spans) {
            if (span.key.session != session) continue;
            const std::int64_t end = span.end == blackbox::Span::kOpen ? std::int64_t(segment.frames) : span.end;
            const blackbox::TagScale scale = segment.scaleOf(span);
            tags.from = std::min(tags.from, scale.tagOf(segment.c0 + span.from));
            tags.to = std::max(tags.to, scale.tagOf(segment.c0 + end));
        }
    }
    return tags;
}

bool inRelayNamespaces() {
    return inOwnNamespaces(
        {{std::string(hostOfTarget(kRelayAddress)), kRelayIp}, {std::string(hostOfTarget(kRelayAlias)), kRelayIp}});
}

RelayedSession::RelayedSession(int transport, standin::ProducerOptions producerOptions)
    : log_(zv_log_open(folder_ / "engine.log", false)),
      path(kRelayIp, performersMachine_, kPerformerIp),
      relay(namedRelay()),
      producer(viaRelay(std::move(producerOptions), transport)) {
    config.connect = kRelayAddress;
    config.relay_token = kRelayToken;
    config.relay_ca = TestCa::shared().file();
    config.transport = transport;
    config.room_secret = &kRoomKey;
    config.log = log_.get();
    config.sim = config.sim_in24 = true;
    config.mem = false;
    config.bb_dir = folder_ / "blackbox";
    config.bb_low_disk_ok = config.bb_floor_off = true;
}

RelayedSession::~RelayedSession() {
    stopEngine();
    if (testing::Test::HasFailure()) std::cout << log();
}

void RelayedSession::startEngine() {
    stopEngine();
    performersMachine_.run([this] { engine_ = zv_pc_start(config); });
    ASSERT_TRUE(engine_);
}

zv_pc_snap RelayedSession::snapshot() const {
    zv_pc_snap snapshot;
    zv_pc_snapshot(engine(), snapshot);
    return snapshot;
}

std::string RelayedSession::log() const {
    return os::readFile(folder_ / "engine.log").value_or("");
}

bool RelayedSession::waitForLog(const std::string& text) const {
    return waitUntil([&] { return log().find(text) != std::string::npos; });
}

bool RelayedSession::waitForPath(zv_link_path wanted) const {
    return waitUntil([&] { return snapshot().live && snapshot().path == wanted; });
}

bool RelayedSession::waitForMoreTake(double seconds) const {
    const double wanted = static_cast<double>(producer.takeProgress().frames) + seconds * config.sim_sr;
    return waitUntil([&] { return static_cast<double>(producer.takeProgress().frames) >= wanted; });
}

void RelayedSession::letCardRun(double seconds) const {
    const double cycles = static_cast<double>(snapshot().io_cycles) + seconds * config.sim_sr / config.sim_buf;
    EXPECT_TRUE(waitUntil([&] { return static_cast<double>(snapshot().io_cycles) >= cycles; }));
}

testing::AssertionResult RelayedSession::takeEndsAsCaptured(double seconds) {
    standin::TakeAssembly take = producer.take();
    const zv_range tags{take.t0, take.t0 + static_cast<std::uint64_t>(seconds * take.rate)};
    const bool whole = waitUntil(
        [&] {
            take = producer.take();
            return !take.received.ranges.empty() && take.received.ranges.front().clippedTo(tags) == tags;
        },
        3 * kPatience);
    if (!whole)
        return testing::AssertionFailure() << "the take is still in " << take.received.ranges.size() << " pieces";

    stopEngine();
    const std::vector<float> samples = captured(config.bb_dir, take.session, tags);
    if (std::ranges::all_of(samples, [](float sample) { return sample == 0; })) {
        return testing::AssertionFailure() << "the blackbox holds no sound for these tags";
    }
    if (take.conflictingSamples > 0 ||
        std::memcmp(samples.data(), take.samples.data(), std::span(samples).size_bytes()) != 0) {
        return testing::AssertionFailure() << "the producer's take differs from the blackbox";
    }
    return testing::AssertionSuccess();
}

} // namespace zv::test
