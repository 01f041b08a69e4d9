#include "engine/wire/recovery_frames.h"

#include "engine/util/frame_ring.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::size_t kTagsetHeadBytes = 32;
constexpr std::size_t kBinvHeadBytes = 40;
constexpr std::size_t kRangeBytes = 16;
constexpr std::size_t kUnusedWordBytes = 4;

bool readRanges(ByteReader& reader, std::size_t count, zv_rs& ranges) {
    ranges.count = 0;
    ranges.overflow = 0;
    if (!reader.ok() || count > kMaxFrameRanges || reader.remaining() < count * kRangeBytes) return false;
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint64_t from = reader.u64();
        const std::uint64_t to = reader.u64();
        if (from >= to || (index > 0 && from <= ranges.ranges[index - 1].to)) return false;
        ranges.ranges[index] = {from, to};
        ++ranges.count;
    }
    return true;
}

} // namespace

std::size_t zv_enc_tagset(ByteSpan out, FrameType type, std::uint32_t seq, const zv_tagset& set) noexcept {
    const std::size_t count = std::min(static_cast<std::size_t>(set.tags.count), kMaxFrameRanges);
    ByteWriter writer = beginFrame(out, type, seq, kTagsetHeadBytes + count * kRangeBytes);
    writer.u64(set.session).u64(set.t0).u32(set.epoch).u32(set.delayFrames);
    writer.u32(static_cast<std::uint32_t>(count)).zeros(kUnusedWordBytes);
    for (const auto& range : std::span(set.tags.ranges).first(count)) writer.u64(range.from).u64(range.to);
    return writer.size();
}

int zv_dec_tagset(const zv_frame& frame, FrameType type, zv_tagset& set) noexcept {
    if (frame.type != type) return -1;
    ByteReader reader(frame.payload);
    set.session = reader.u64();
    set.t0 = reader.u64();
    set.epoch = reader.u32();
    set.delayFrames = reader.u32();
    const std::size_t count = reader.u32();
    reader.skip(kUnusedWordBytes);
    return readRanges(reader, count, set.tags) ? 0 : -1;
}

int zv_dec_ack(const zv_frame& frame, zv_tagset& set) noexcept {
    return zv_dec_tagset(frame, FrameType::ack, set);
}

int zv_dec_mark(const zv_frame& frame, zv_mark_msg& mark) noexcept {
    if (frame.type != FrameType::mark) return -1;
    ByteReader reader(frame.payload);
    mark.session = reader.u64();
    mark.t0 = reader.u64();
    mark.epoch = reader.u32();
    reader.skip(kUnusedWordBytes);
    const std::size_t count = reader.u32();
    reader.skip(kUnusedWordBytes);
    mark.horizon = reader.u64();
    mark.partIndex = reader.u32();
    mark.partCount = reader.u32();
    return mark.partIndex < mark.partCount && readRanges(reader, count, mark.tags) ? 0 : -1;
}

std::size_t zv_enc_rsdata(ByteSpan out, std::uint32_t seq, const zv_rsdata_msg& data) noexcept {
    const std::size_t frames = data.samples.size() / kStereo;
    if (frames == 0 || frames > kMaxAudioFrames) return 0;
    const std::size_t channels = data.mono ? 1 : kStereo;
    ByteWriter writer = beginFrame(out, FrameType::rsdata, seq, kRsdataHeadBytes + frames * channels * sizeof(float));
    writer.u64(data.session).u64(data.t0).u64(data.firstTag);
    writer.u32(static_cast<std::uint32_t>(frames)).u32(data.mono ? 1 : 0);
    if (!data.mono) return writer.bytes(asBytes(data.samples.first(frames * kStereo))).size();
    for (std::size_t frame = 0; frame < frames; ++frame) writer.f32(data.samples[frame * kStereo]);
    return writer.size();
}

std::size_t zv_enc_binv(ByteSpan out, std::uint32_t seq, const zv_binv_msg& inventory) noexcept {
    const std::size_t count = std::min(inventory.count, kMaxBinvEntries);
    const std::size_t words = 2 * std::clamp(inventory.conversions, kMaxBinvConversions - 1, kMaxBinvConversions);
    const std::size_t entryBytes = kRangeBytes + words * sizeof(std::uint32_t);
    ByteWriter writer = beginFrame(out, FrameType::binv, seq, kBinvHeadBytes + count * entryBytes);
    writer.u64(inventory.session).u64(inventory.t0).u32(inventory.epoch).u32(inventory.delayFrames);
    writer.u32(static_cast<std::uint32_t>(count)).u32(inventory.pass).u32(inventory.flags).u32(inventory.rate);
    for (const auto& entry : std::span(inventory.entries).first(count)) {
        writer.u64(entry.from).u64(entry.to).bytes(asBytes(std::span(entry.hashes).first(words)));
    }
    return writer.size();
}

} // namespace zv
