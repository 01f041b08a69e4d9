#include "standins/producer/lossless_decoder.h"

#include <algorithm>
#include <array>

namespace zv::standin {
namespace {

constexpr std::size_t kBlockFrames = 128;
constexpr unsigned kVerbatimOrder = 7;
constexpr float kFullScale = 1 << 23;

enum Mode : std::uint8_t { rawStereo = 0x00, rawMono = 0x20, integerStereo = 0x40, integerMono = 0x80 };

/// The weights of the samples before, newest first, for each predictor order.
constexpr std::array<std::array<std::int64_t, 4>, 5> kPredictors = {{{}, {1}, {2, -1}, {3, -3, 1}, {4, -6, 4, -1}}};

using Channel = std::array<std::int64_t, kBlockFrames>;

class BitReader {
public:
    explicit BitReader(ByteView bytes) : bytes_(bytes) {}

    [[nodiscard]] bool ok() const { return position_ <= 8 * bytes_.size(); }

    /// Past the end it gives ones, which end any run of zeros.
    unsigned bit() {
        const std::size_t at = position_++;
        return ok() ? bytes_[at / 8] >> (7 - at % 8) & 1U : 1;
    }

    std::int64_t bits(unsigned count) {
        std::int64_t value = 0;
        while (count-- > 0) value = value << 1 | bit();
        return value;
    }

private:
    ByteView bytes_;
    std::size_t position_ = 0;
};

std::uint16_t crc16(ByteView bytes) {
    unsigned crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= unsigned{byte} << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc << 1 ^ (crc & 0x8000 ? 0x1021 : 0)) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(crc);
}

bool decodeChannel(std::uint8_t description, BitReader& in, Channel& values) {
    const std::size_t order = description >> 5;
    const unsigned riceBits = description & 0x1FU;
    if (order != kVerbatimOrder && order >= kPredictors.size()) return false;
    for (std::size_t at = 0; at < values.size(); ++at) {
        if (order == kVerbatimOrder) {
            values[at] = (in.bits(24) ^ 0x800000) - 0x800000;
            continue;
        }
        std::int64_t zigzag = 0;
        while (in.bit() == 0) ++zigzag;
        zigzag = zigzag << riceBits | in.bits(riceBits);
        values[at] = zigzag % 2 == 0 ? zigzag / 2 : -(zigzag + 1) / 2;
        const std::size_t used = std::min(order, at);
        for (std::size_t back = 0; back < used; ++back) values[at] += kPredictors[used][back] * values[at - 1 - back];
    }
    return in.ok();
}

bool decodeIntegers(ByteReader& in, std::size_t channelCount, std::span<float> samples) {
    const ByteView descriptions = in.bytes(channelCount);
    BitReader bits(in.rest());
    std::array<Channel, 2> channels{};
    for (std::size_t channel = 0; channel < descriptions.size(); ++channel) {
        if (!decodeChannel(descriptions[channel], bits, channels[channel])) return false;
    }
    for (std::size_t sample = 0; sample < samples.size(); ++sample) {
        samples[sample] = static_cast<float>(channels[sample % channelCount][sample / 2]) / kFullScale;
    }
    return in.ok();
}

bool decodeBlock(ByteView block, std::span<float> samples) {
    // With its check bytes appended, a block's CRC comes to zero.
    if (block.size() < 3 || crc16(block) != 0) return false;
    ByteReader in(block.first(block.size() - 2));
    switch (in.u8()) {
    case rawStereo: in.copyTo(samples); return in.ok();
    case rawMono:
        for (std::size_t left = 0; left < samples.size(); left += 2) samples[left] = samples[left + 1] = in.f32();
        return in.finished();
    case integerStereo: return decodeIntegers(in, 2, samples);
    case integerMono: return decodeIntegers(in, 1, samples);
    default: return false;
    }
}

} // namespace

bool decodeLossless(ByteView packed, std::span<float> samples) {
    ByteReader in(packed);
    while (!samples.empty()) {
        const std::size_t count = std::min(samples.size(), 2 * kBlockFrames);
        if (!decodeBlock(in.bytes(in.u16()), samples.first(count))) return false;
        samples = samples.subspan(count);
    }
    return in.finished();
}

} // namespace zv::standin
