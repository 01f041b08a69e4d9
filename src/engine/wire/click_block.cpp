#include "engine/wire/click_block.h"

#include <span>

namespace zv {

std::size_t trailingClickBlockBytes(ByteView bytes) noexcept {
    if (bytes.size() < kMinClickBlockBytes) return 0;
    const std::size_t length = ByteReader(bytes.last(sizeof(std::uint16_t))).u16();
    return length >= kMinClickBlockBytes && length <= kMaxClickBlockBytes && length <= bytes.size() ? length : 0;
}

int zv_ckz_parse(ByteView bytes, zv_ckz_block& block) noexcept {
    block = {};
    ByteReader reader(bytes);
    block.dictionary = reader.u32();
    const std::size_t eventCount = reader.u8();
    const std::size_t pieceCount = reader.u8();
    if (bytes.size() > kMaxClickBlockBytes || eventCount > kMaxClickEvents || pieceCount > 1) return -1;

    block.eventCount = eventCount;
    for (auto& event : std::span(block.events).first(eventCount)) event = {reader.u8(), reader.i32()};
    if (pieceCount == 1) {
        block.piece = {reader.u8(), reader.u16(), reader.u16(), reader.bytes(reader.u16() * sizeof(std::int16_t))};
    }
    const std::size_t statedLength = reader.u16();
    return reader.finished() && statedLength == bytes.size() ? 0 : -1;
}

std::size_t zv_ckz_write(ByteSpan out, const zv_ckz_block& block) noexcept {
    if (block.eventCount > kMaxClickEvents) return 0;
    ByteWriter writer(out);
    writer.u32(block.dictionary).u8(static_cast<std::uint8_t>(block.eventCount)).u8(block.piece ? 1 : 0);
    for (const auto& event : std::span(block.events).first(block.eventCount)) {
        writer.u8(event.slot).i32(event.offsetFrames);
    }
    if (const auto& piece = block.piece) {
        writer.u8(piece->slot).u16(piece->soundSamples).u16(piece->firstSample);
        writer.u16(static_cast<std::uint16_t>(piece->samples.size() / sizeof(std::int16_t))).bytes(piece->samples);
    }
    writer.u16(static_cast<std::uint16_t>(writer.size() + sizeof(std::uint16_t)));
    return writer.size() <= kMaxClickBlockBytes ? writer.size() : 0;
}

std::size_t zv_ckz_sub(ByteView bytes, std::uint32_t firstFrame, ByteSpan out) noexcept {
    zv_ckz_block block;
    if (zv_ckz_parse(bytes, block) != 0) return 0;
    if (firstFrame != 0) block.piece.reset();
    for (auto& event : block.events) {
        event.offsetFrames = static_cast<std::int32_t>(static_cast<std::uint32_t>(event.offsetFrames) - firstFrame);
    }
    return zv_ckz_write(out, block);
}

} // namespace zv
