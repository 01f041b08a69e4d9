#include "engine/meters/meter_block.h"

#include "engine/util/bytes.h"
#include "engine/util/cycle_code.h"

#include <string_view>

namespace zv {
namespace {

constexpr std::string_view kMagic = "ZVMR";
constexpr std::uint32_t kVersion = 1;
/// The fifth word counts writes; it is odd during one.
constexpr std::size_t kSequenceWord = 4;
constexpr std::size_t kReservedHeadBytes = 24;
constexpr std::size_t kReservedTailBytes = 4;
constexpr int kReadTries = 2000;

using Words = std::array<std::uint32_t, zv_meter_block::kBytes / sizeof(std::uint32_t)>;

void writeSlot(ByteWriter& writer, const MeterReadings::Slot& slot) {
    const MeterLevels& levels = slot.levels;
    for (const auto& pair : {levels.peakDb, levels.heldDb, levels.rmsDb}) writer.f32(pair[0]).f32(pair[1]);
    writer.u8(levels.clip[0]).u8(levels.clip[1]).u8(slot.channels).u8(slot.present);
    writer.f32(slot.gainReductionDb).i64(slot.timeUs);
}

MeterReadings::Slot readSlot(ByteReader& reader) {
    MeterReadings::Slot slot;
    MeterLevels& levels = slot.levels;
    for (auto* pair : {&levels.peakDb, &levels.heldDb, &levels.rmsDb}) *pair = {reader.f32(), reader.f32()};
    levels.clip = {reader.u8() != 0, reader.u8() != 0};
    slot.channels = reader.u8();
    slot.present = reader.u8() != 0;
    slot.gainReductionDb = reader.f32();
    slot.timeUs = reader.i64();
    return slot;
}

Words encode(const MeterReadings& readings, std::uint32_t sequence) {
    Words words{};
    ByteWriter writer(asWritableBytes(std::span(words)));
    writer.text(kMagic).u32(kVersion).u32(zv_meter_block::kBytes).u32(kMeterPoints).u32(sequence);
    writer.u32(readings.writerPid).i64(readings.timeUs).u32(readings.pointBits).i32(readings.muted);
    writer.zeros(kReservedHeadBytes).i64(readings.droppedEntries);
    for (const auto& slot : readings.slots) writeSlot(writer, slot);
    writer.u32(readings.spectrumBands).bytes(readings.spectrum).zeros(kReservedTailBytes).i64(readings.spectrumTimeUs);
    return words;
}

std::optional<MeterReadings> decode(const Words& words) {
    ByteReader reader(asBytes(std::span(words)));
    if (reader.text(kMagic.size()) != kMagic || reader.u32() != kVersion || reader.u32() < zv_meter_block::kBytes) {
        return std::nullopt;
    }
    const std::uint32_t slotCount = reader.u32();
    reader.skip(sizeof words[kSequenceWord]);

    MeterReadings readings;
    readings.writerPid = reader.u32();
    readings.timeUs = reader.i64();
    readings.pointBits = reader.u32();
    if (slotCount < kMeterPoints) readings.pointBits &= (1U << slotCount) - 1;
    readings.muted = reader.i32();
    reader.skip(kReservedHeadBytes);
    readings.droppedEntries = reader.i64();
    for (auto& slot : readings.slots) slot = readSlot(reader);
    readings.spectrumBands = reader.u32();
    reader.copyTo(std::span(readings.spectrum));
    reader.skip(kReservedTailBytes);
    readings.spectrumTimeUs = reader.i64();
    return readings;
}

} // namespace

ZV_ROUND_CODE void publishMeters(zv_meter_block& block, const MeterReadings& readings) noexcept {
    auto& sequence = block.words[kSequenceWord];
    const std::uint32_t writing = sequence.load(std::memory_order_relaxed) | 1U;
    const Words words = encode(readings, writing);
    sequence.store(writing, std::memory_order_relaxed);
    for (std::size_t word = 0; word < words.size(); ++word) {
        block.words[word].store(words[word], std::memory_order_release);
    }
    sequence.store(writing + 1, std::memory_order_release);
}

std::optional<MeterReadings> readMeters(const zv_meter_block& block) noexcept {
    const auto& sequence = block.words[kSequenceWord];
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        const std::uint32_t before = sequence.load(std::memory_order_acquire);
        if (before % 2 != 0) continue;
        Words words{};
        for (std::size_t word = 0; word < words.size(); ++word) {
            words[word] = block.words[word].load(std::memory_order_acquire);
        }
        if (sequence.load(std::memory_order_relaxed) == before) return decode(words);
    }
    return std::nullopt;
}

} // namespace zv
