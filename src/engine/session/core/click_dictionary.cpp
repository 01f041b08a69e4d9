#include "engine/session/core/click_dictionary.h"

#include "engine/wire/click_block.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::size_t kMaxPieceSamples = 64;

bool storePiece(zv_ckz_dec& decoder, const zv_ckz_block::Piece& piece) {
    const std::size_t count = piece.samples.size() / sizeof(std::int16_t);
    if (piece.slot >= decoder.sounds.size() || piece.soundSamples > zv_ckz_dec::kMaxSoundSamples) return false;
    if (count == 0 || count > kMaxPieceSamples || piece.firstSample + count > piece.soundSamples) return false;

    zv_ckz_dec::Sound& sound = decoder.sounds[piece.slot];
    if (sound.length != piece.soundSamples) sound = {.length = piece.soundSamples};
    ByteReader(piece.samples).copyTo(std::span(sound.samples).subspan(piece.firstSample, count));
    for (std::size_t sample = 0; sample < count; ++sample) sound.received[piece.firstSample + sample] = true;
    sound.complete = sound.received.count() == sound.length;
    ++decoder.storedPieces;
    return true;
}

void render(const zv_ckz_dec::Sound& sound, std::int64_t offset, std::span<std::int16_t> out) {
    const std::int64_t end = std::min<std::int64_t>(std::ssize(out), offset + static_cast<std::int64_t>(sound.length));
    for (std::int64_t frame = std::max<std::int64_t>(offset, 0); frame < end; ++frame) {
        out[frame] = sound.samples[frame - offset];
    }
}

int refuse(std::uint64_t& counter) {
    ++counter;
    return -1;
}

} // namespace

void zv_ckz_dec_init(zv_ckz_dec& decoder) noexcept {
    decoder = {};
}

std::uint32_t zv_ckz_dec_have(const zv_ckz_dec& decoder) noexcept {
    std::uint32_t bits = 0;
    for (std::size_t slot = 0; slot < decoder.sounds.size(); ++slot) {
        if (decoder.sounds[slot].complete) bits |= 1U << slot;
    }
    return bits;
}

int zv_ckz_dec_tail(zv_ckz_dec& decoder, ByteView bytes, std::span<std::int16_t> out) noexcept {
    zv_ckz_block block;
    if (zv_ckz_parse(bytes, block) != 0) return refuse(decoder.invalidBlocks);
    if (decoder.dictionary != block.dictionary) decoder.sounds.fill({});
    decoder.dictionary = block.dictionary;
    if (block.piece && !storePiece(decoder, *block.piece)) return refuse(decoder.invalidBlocks);
    if (block.eventCount == 0) return 0;

    std::ranges::fill(out, std::int16_t{0});
    for (const auto& event : std::span(block.events).first(block.eventCount)) {
        const bool known = event.slot < decoder.sounds.size() && decoder.sounds[event.slot].complete;
        if (!known) return refuse(decoder.blocksWithoutSound);
        render(decoder.sounds[event.slot], event.offsetFrames, out);
    }
    ++decoder.renderedBlocks;
    return 1;
}

} // namespace zv
