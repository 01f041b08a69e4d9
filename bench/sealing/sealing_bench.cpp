#include "engine/link/sealing_controller.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zv {
namespace {

constexpr std::size_t kPayloadBytes = 8192;
constexpr int kBatch = 100;

template <typename Work>
double microsecondsEach(Work work) {
    const Ticks start = zv_now();
    for (int i = 0; i < kBatch; ++i) work();
    return ticksToMs(zv_now() - start) * 1000 / kBatch;
}

/// The two take turns, and each is judged by its best batch, so that other load falls on neither.
void SealAnEightKilobyteFrame(benchmark::State& state) {
    const SealKey key = os::randomKey();
    zv_sealc controller;
    zv_sealc_init(controller, SealRole::performer, &key, nullptr);
    zv_seal_install(controller.session, SealRole::performer, {});
    controller.state = SealingState::sealed;

    std::vector<std::uint8_t> frame(kFrameHeaderBytes + kPayloadBytes);
    std::vector<std::uint8_t> out(frame.size() + kSealOverhead);
    beginFrame(frame, FrameType::take, 0, kPayloadBytes);
    const os::Nonce nonce{};

    double ours = HUGE_VAL;
    double bare = HUGE_VAL;
    for ([[maybe_unused]] const auto iteration : state) {
        ours = std::min(ours, microsecondsEach([&] {
                            std::size_t length = 0;
                            if (zv_sealc_seal(controller, kChannelMain, frame, out, length) != 0)
                                state.SkipWithError("not sealed");
                        }));
        bare = std::min(bare, microsecondsEach([&] {
                            crypto_aead_chacha20poly1305_ietf_encrypt(
                                out.data(), nullptr, frame.data() + kFrameHeaderBytes, kPayloadBytes, frame.data(),
                                kFrameHeaderBytes, nullptr, nonce.data(), key.data());
                        }));
    }
    state.counters["microseconds"] = ours;
    state.counters["times bare libsodium"] = ours / bare;
    state.counters["times bare libsodium <="] = 1.2;
}
BENCHMARK(SealAnEightKilobyteFrame);

} // namespace
} // namespace zv
