#include "engine/wire/session_frames.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace zv {
namespace {

constexpr std::size_t kCardNameFieldBytes = 64;
constexpr std::size_t kBuildFieldBytes = 32;
constexpr std::size_t kMaxRejectTextBytes = 199;
constexpr std::string_view kProjectRateLabel = "ZOLVANE ";
constexpr std::uint32_t kLowestProjectRate = 8000;
constexpr std::uint32_t kHighestProjectRate = 768000;

/// A reader over exactly the values of a STAT; nothing when the frame is shorter than it claims.
std::optional<ByteReader> statValues(const zv_frame& frame, std::uint32_t& version) {
    ByteReader reader(frame.payload);
    version = reader.u32();
    const std::size_t count = reader.u32();
    const ByteView values = reader.bytes(count * sizeof(std::uint64_t));
    return reader.ok() ? std::optional(ByteReader(values)) : std::nullopt;
}

} // namespace

std::size_t zv_enc_hello(ByteSpan out, std::uint32_t seq, const zv_hello& hello) noexcept {
    ByteWriter writer = beginFrame(out, FrameType::hello, seq, kHelloPayloadBytes);
    writer.u32(hello.version).u32(hello.rate).u16(hello.takeFormat).u16(hello.minusFormat);
    writer.i32(hello.compensationFrames).u32(hello.bufferFrames).u64(hello.resumeSession);
    writer.paddedText(hello.cardName, kCardNameFieldBytes).paddedText(hello.build, kBuildFieldBytes);
    return writer.u32(hello.caps).u32(hello.codecs).size();
}

int zv_dec_welcome(const zv_frame& frame, zv_welcome& welcome) noexcept {
    ByteReader reader(frame.payload);
    welcome.session = reader.u64();
    welcome.rate = reader.u32();
    welcome.takeFormat = reader.u16();
    welcome.minusFormat = reader.u16();
    welcome.delayFrames = reader.u32();
    welcome.epoch = reader.u32();
    welcome.check = reader.u32();
    if (!reader.ok()) return -1;

    // Past the end the reader gives zeros, which is what an absent field means. The two words come as a pair.
    ByteReader words(reader.bytes(2 * sizeof(std::uint32_t)));
    welcome.caps = words.u32();
    welcome.codecs = words.u32();
    welcome.jitterFrames = reader.u32();
    welcome.t0 = reader.u64();

    const bool formatsKnown = welcome.takeFormat == kFormatStereoFloat && welcome.minusFormat == kFormatStereoFloat;
    return formatsKnown && welcome.check != 0 && welcome.rate != 0 ? 0 : -1;
}

int zv_dec_reject(const zv_frame& frame, zv_reject& reject) noexcept {
    ByteReader reader(frame.payload);
    reject.code = reader.u32();
    reject.text = reader.paddedText(std::min(reader.remaining(), kMaxRejectTextBytes));
    return reader.ok() ? 0 : -1;
}

std::uint32_t zv_rf_reject_rate(std::string_view text) noexcept {
    const auto label = text.find(kProjectRateLabel);
    if (label == std::string_view::npos) return 0;
    std::string_view digits = text.substr(label + kProjectRateLabel.size());
    digits.remove_prefix(std::min(digits.size(), digits.find_first_not_of(" \t\n\v\f\r")));
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t rate = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), rate);
    return rate >= kLowestProjectRate && rate <= kHighestProjectRate ? rate : 0;
}

std::size_t zv_enc_bye(ByteSpan out, std::uint32_t seq, std::uint32_t reason) noexcept {
    return beginFrame(out, FrameType::bye, seq, sizeof reason).u32(reason).size();
}

int zv_dec_bye(const zv_frame& frame, std::uint32_t& reason) noexcept {
    ByteReader reader(frame.payload);
    reason = reader.u32();
    return reader.ok() ? 0 : -1;
}

std::size_t zv_enc_ping(ByteSpan out, FrameType type, std::uint32_t seq, std::uint64_t value) noexcept {
    return beginFrame(out, type, seq, sizeof value).u64(value).size();
}

int zv_dec_ping(const zv_frame& frame, std::uint64_t& value) noexcept {
    ByteReader reader(frame.payload);
    value = reader.u64();
    return reader.ok() ? 0 : -1;
}

std::size_t zv_enc_pong_x(ByteSpan out, std::uint32_t seq, std::uint64_t echoed, std::uint64_t ownTimeUs) noexcept {
    return beginFrame(out, FrameType::pong, seq, sizeof echoed + sizeof ownTimeUs).u64(echoed).u64(ownTimeUs).size();
}

int zv_dec_pong_x(const zv_frame& frame, std::uint64_t& echoed, std::uint64_t& responderTimeUs) noexcept {
    ByteReader reader(frame.payload);
    echoed = reader.u64();
    if (!reader.ok()) return -1;
    responderTimeUs = reader.u64();
    return reader.ok() ? 1 : 0;
}

std::size_t zv_enc_stat_x(ByteSpan out, std::uint32_t seq, const zv_stat& stat,
                          std::span<const std::uint64_t> extras) noexcept {
    const std::size_t count = stat.values.size() + extras.size();
    ByteWriter writer =
        beginFrame(out, FrameType::stat, seq, 2 * sizeof(std::uint32_t) + count * sizeof(std::uint64_t));
    writer.u32(stat.version).u32(static_cast<std::uint32_t>(count));
    return writer.bytes(asBytes(std::span(stat.values))).bytes(asBytes(extras)).size();
}

int zv_dec_stat(const zv_frame& frame, zv_stat& stat) noexcept {
    auto values = statValues(frame, stat.version);
    if (!values) return -1;
    for (std::uint64_t& value : stat.values) value = values->u64();
    return 0;
}

int zv_dec_stat_x(const zv_frame& frame, std::span<std::uint64_t> extras) noexcept {
    std::uint32_t version = 0;
    auto values = statValues(frame, version);
    if (frame.type != FrameType::stat || !values) return -1;
    values->skip(kStatStandardValues * sizeof(std::uint64_t));
    const std::size_t count = std::min(extras.size(), values->remaining() / sizeof(std::uint64_t));
    values->copyTo(extras.first(count));
    return static_cast<int>(count);
}

} // namespace zv
