#include "support/engine/core_rig.h"

namespace zv::test {

CoreRig::CoreRig(std::int32_t compensation, const std::function<void(zv_perf&)>& options)
    : perf(zv_perf_init({kRate, kJitterFrames, compensation, kBufferFrames, "rig"}, nullptr)),
      now(ticksFromSeconds(1000)),
      headphones(kBufferFrames * kStereo),
      played_(headphones.size()),
      input_(headphones.size()) {
    zv_fring_alloc(loop_, 8192);
    perf->playback.loopOutput = played_;
    if (options) options(*perf);
    cycle();
    connect();
}

zv_welcome CoreRig::plainWelcome() {
    return {.session = 7, .rate = kRate, .delayFrames = 2 * kJitterFrames, .epoch = 1, .check = 1};
}

void CoreRig::connect() {
    if (perf->link.isUp()) zv_perf_disconnected(*perf, now, "test");
    zv_buf_clear(wire_);
    zv_perf_connected_q(*perf, wire_, 0, now);
}

int CoreRig::receive(const standin::FrameBytes& bytes) {
    zv_frame frame;
    std::size_t length = 0;
    return zv_parse(bytes, frame, length) == 1 ? zv_perf_msg(*perf, now, frame) : -1;
}

int CoreRig::receiveMinus(std::uint64_t index, std::uint32_t frames) {
    const std::vector<float> samples = standin::render(track, index, frames);
    return receive(standin::minusFrame({.index = index, .frames = frames, .pcm = asBytes(std::span(samples))}));
}

std::uint64_t CoreRig::stream(std::uint64_t index, std::uint64_t frames) {
    for (const std::uint64_t end = index + frames; index < end; index += kBufferFrames) {
        receiveMinus(index, kBufferFrames);
        runCard(kBufferFrames);
    }
    return index;
}

std::vector<zv_frame> CoreRig::sent(FrameType type) const {
    std::vector<zv_frame> frames;
    zv_frame frame;
    std::size_t length = 0;
    for (ByteView rest = wire_.unread(); zv_parse(rest, frame, length) == 1; rest = rest.subspan(length)) {
        if (frame.type == type) frames.push_back(frame);
    }
    return frames;
}

void CoreRig::runCard(std::uint64_t frames) {
    for (std::uint64_t done = 0; done < frames; done += kBufferFrames) {
        cycle();
        zv_perf_poll(*perf, now);
    }
}

void CoreRig::cycle(const std::function<void(const std::function<void()>&)>& around) {
    const Ticks period = ticksFromSeconds(perf->format.seconds(kBufferFrames));
    now += period;
    position += kBufferFrames;
    const std::uint64_t inputFrame = position - kBufferFrames;
    const std::uint64_t outputFrame = position + kBufferFrames;
    zv_fring_read(loop_, inputFrame - perf->format.compensation, input_);

    const IoBlock block{now + period,
                        kBufferFrames,
                        headphones,
                        input_,
                        static_cast<double>(outputFrame),
                        static_cast<double>(inputFrame)};
    const std::function<void()> callback = [&] { zv_perf_io(*perf, block); };
    around ? around(callback) : callback();
    zv_fring_write(loop_, outputFrame, played_);
}

} // namespace zv::test
