#include "support/link/relayed_pair.h"

#include "support/basics/wait.h"
#include "support/tls/test_ca.h"

namespace zv::test {

standin::Relay::Options relayOptions(const std::vector<std::string>& names) {
    const TestCertificate certificate = TestCa::shared().issue(names);
    return {.certificatePem = certificate.certificatePem, .keyPem = certificate.keyPem, .token = kRelayToken};
}

std::string addressOf(const standin::Relay& relay) {
    return "127.0.0.1:" + std::to_string(relay.port());
}

standin::LinkEnd::Options relayedEnd(const std::string& relay, int transport, SealRole role) {
    return {.relay = relay,
            .token = kRelayToken,
            .caFile = TestCa::shared().file(),
            .transport = transport,
            .roomKey = kRoomKey,
            .role = role};
}

RecordingEnd::RecordingEnd(standin::LinkEnd::Options options)
    : end(std::move(options), {.onFrame = [this](const zv_frame& frame) {
              received.push_back({frame.type, frame.seq, copyOf(frame.payload)});
          }}) {}

std::size_t RecordingEnd::count(FrameType type) const {
    return static_cast<std::size_t>(std::ranges::count(received, type, &Frame::type));
}

RelayedPair::RelayedPair(standin::LinkEnd::Options producerOptions, standin::LinkEnd::Options performerOptions)
    : producer(std::move(producerOptions)), performer(std::move(performerOptions)) {}

RelayedPair::RelayedPair(const standin::Relay& relay, int producerTransport, int performerTransport)
    : RelayedPair(relayedEnd(addressOf(relay), producerTransport),
                  relayedEnd(addressOf(relay), performerTransport, SealRole::performer)) {}

bool RelayedPair::pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        producer.end.pump(1);
        performer.end.pump(1);
    }
    return true;
}

bool RelayedPair::link() {
    return pumpUntil([this] { return producer.end.isLinked() && performer.end.isLinked(); });
}

} // namespace zv::test
