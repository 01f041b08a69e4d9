#include "e2e/studio/late_block_performer.h"

#include "standins/producer/frames.h"
#include "standins/producer/options.h"
#include "support/link/relayed_pair.h"

#include <array>

namespace zv::test {

LateBlockPerformer::LateBlockPerformer(const standin::Relay& relay)
    : end_(relayedEnd(addressOf(relay), ZV_XT_TCP, SealRole::performer),
           {.onFrame = [this](const zv_frame& frame) { onFrame(frame); }}),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

void LateBlockPerformer::onFrame(const zv_frame& frame) {
    if (frame.type == FrameType::welcome) welcomed_ = true;
    zv_mark_msg mark;
    if (frame.type != FrameType::mark || zv_dec_mark(frame, mark) != 0) return;
    const std::lock_guard lock(mutex_);
    marks_.push_back(mark);
}

std::vector<zv_mark_msg> LateBlockPerformer::marks() {
    const std::lock_guard lock(mutex_);
    return marks_;
}

void LateBlockPerformer::reach(std::uint64_t sessionFrames) {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(sessionFrames);
}

void LateBlockPerformer::run(const std::stop_token& stop) {
    bool greeted = false;
    while (!stop.stop_requested()) {
        end_.pump(1);
        if (!end_.isLinked()) continue;
        if (!std::exchange(greeted, true)) {
            std::array<std::uint8_t, kMaxAudioFrameBytes> frame{};
            const zv_hello hello{.rate = 48000, .cardName = "frames", .build = "test"};
            end_.send(kClassControl, ByteView(frame).first(zv_enc_hello(frame, 0, hello)));
        }
        if (welcomed_) sendWaitingBlocks();
    }
}

void LateBlockPerformer::sendWaitingBlocks() {
    const std::lock_guard lock(mutex_);
    for (; !waiting_.empty(); waiting_.pop_front()) {
        std::array<std::uint8_t, kMaxAudioFrameBytes> frame{};
        const std::array<float, 2 * kBlockFrames> silence{};
        const zv_audio_msg block{.index = standin::ProducerOptions().firstIndex + waiting_.front() - kBlockFrames,
                                 .frames = kBlockFrames,
                                 .pcm = asBytes(std::span(silence))};
        end_.send(kClassControl, ByteView(frame).first(zv_enc_audio(frame, FrameType::take, 0, block)));
    }
}

} // namespace zv::test
