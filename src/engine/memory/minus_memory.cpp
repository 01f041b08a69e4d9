#include "engine/memory/minus_memory.h"

#include "engine/memory/song_memory.h"
#include "engine/memory/spsc_ring.h"
#include "engine/util/clock.h"
#include "engine/util/thread.h"

#include <array>
#include <cstring>
#include <exception>
#include <stop_token>
#include <thread>

namespace zv {

using namespace memory;

std::uint64_t (*zv_pmem_avail_hook)() = nullptr;

struct zv_pmem {
    /// Received frames, or a grid event when there are none.
    struct Entry {
        static constexpr std::size_t kMaxFrames = 1024;

        std::uint32_t generation = 0; ///< How many resets had been asked for when it was handed over.
        GridEvent grid;
        Index index = 0;
        std::size_t frameCount = 0;
        std::array<Frame, kMaxFrames> frames;
    };

    zv_log* log = nullptr;
    std::unique_ptr<SongMemory> song;
    SpscRing<Entry, 512> handOver;
    std::atomic<std::uint64_t> dropped{0};
    Index receivedUpTo = kNone; ///< Network thread.

    std::atomic<std::uint32_t> resetsAsked{0};
    std::atomic<std::uint32_t> resetsDone{0};
    std::atomic<const char*> resetReason{nullptr};

    std::jthread thread;
};

namespace {

constexpr double kIdleMs = 2;

double megabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1e6;
}

/// Returns false when the host has too little RAM for a memory worth having.
bool applyBudget(zv_mem_par& parameters, zv_log* log) {
    if (zv_pmem_avail_hook == nullptr) return true;
    const std::uint64_t available = zv_pmem_avail_hook();
    const zv_mem_par wished = parameters;
    const int fit = zv_pmem_fit(parameters, available);
    if (fit < 0) {
        zv_logf(
            log,
            "ПАМЯТЬ минуса: выкл — ОЗУ процессу доступно %.0f МБ, памяти нужно %.0f МБ на %.0f мин, меньше %.0f мин не "
            "беру (R1004)",
            megabytes(available), megabytes(zv_mem_need_bytes(wished)), wished.tapeMinutes, kShortestTapeMinutes);
        return false;
    }
    const char* remark = fit > 0 ? " — не влезает, урезаю" : "";
    zv_logf(
        log,
        "ПАМЯТЬ минуса: ОЗУ процессу доступно %.0f МБ (до убийства системой), памяти нужно %.0f МБ на %.0f мин%s; %.1f мин "
        "+ буфер прохода %.1f мин = %.0f МБ; предохранитель — при доступном < %.0f МБ рост стоп (R1004)",
        megabytes(available), megabytes(zv_mem_need_bytes(wished)), wished.tapeMinutes,
        available == 0 ? " (предел не известен)" : remark, parameters.tapeMinutes, parameters.bufferMinutes,
        megabytes(zv_mem_need_bytes(parameters)), parameters.reserveMb);
    parameters.availableBytes = zv_pmem_avail_hook;
    return true;
}

bool resetIfAsked(zv_pmem& memory) {
    const std::uint32_t asked = memory.resetsAsked;
    if (asked == memory.resetsDone) return false;
    memory.song->reset();
    memory.resetsDone = asked;
    zv_logf(memory.log, "ПАМЯТЬ: память обнулена — %s", memory.resetReason.load());
    return true;
}

/// Returns whether there was an entry.
bool takeNextEntry(zv_pmem& memory) {
    const zv_pmem::Entry* entry = memory.handOver.front();
    if (entry == nullptr) return false;
    const auto resetsAhead = static_cast<std::int32_t>(entry->generation - memory.resetsDone);
    if (resetsAhead > 0) return true; // It waits for the reset that it follows.

    if (resetsAhead == 0 && entry->frameCount == 0) memory.song->takeGrid(entry->grid);
    if (resetsAhead == 0 && entry->frameCount > 0)
        memory.song->takeFrames(entry->index, std::span(entry->frames).first(entry->frameCount));
    memory.handOver.pop();
    return true;
}

void mem_thread(const std::stop_token& stop, zv_pmem& memory) {
    while (!stop.stop_requested()) {
        bool busy = false;
        while (!stop.stop_requested() && (resetIfAsked(memory) || takeNextEntry(memory))) busy = true;
        memory.song->settle();
        if (!busy) zv_sleep_ms(kIdleMs);
    }
}

/// Null, and counted, when the memory thread has fallen too far behind.
zv_pmem::Entry* reserveEntry(zv_pmem& memory) {
    zv_pmem::Entry* entry = memory.handOver.reserve();
    if (entry == nullptr)
        ++memory.dropped;
    else
        entry->generation = memory.resetsAsked;
    return entry;
}

bool isPosition(std::int64_t value) {
    return value >= -kLargestPosition && value <= kLargestPosition;
}

/// A number that no stream reaches is taken as a negative one, which every step already refuses: no block, a stop, no
/// jump. Taken as it stands, it would overflow the sums of places, and a jump there would keep every later tick out.
std::int64_t positionOrInvalid(std::int64_t value) {
    return isPosition(value) ? value : -1;
}

} // namespace

MinusMemoryPtr zv_pmem_new(std::uint32_t sampleRate, zv_log* log) {
    zv_mem_par parameters = zv_mem_par_default(sampleRate);
    if (!applyBudget(parameters, log)) return nullptr;
    try {
        MinusMemoryPtr memory(new zv_pmem{.log = log, .song = SongMemory::create(parameters, log)});
        if (!memory->song) return nullptr;
        memory->thread = startThread("zv-memory", ThreadPriority::normal,
                                     [&memory = *memory](const std::stop_token& stop) { mem_thread(stop, memory); });
        zv_logf(
            log,
            "ПАМЯТЬ минуса: вкл (только ОЗУ, предел %.0f мин; подстановка — при захвате места песни; выключить — --mem off)",
            parameters.tapeMinutes);
        return memory;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void zv_pmem_free(zv_pmem* memory) {
    if (memory == nullptr) return;
    memory->thread = {};
    ::explicit_bzero(static_cast<void*>(&memory->handOver), sizeof memory->handOver);
    delete memory;
}

void zv_pmem_minus(zv_pmem* memory, std::int64_t index, const float* frames, std::uint32_t count) {
    if (memory == nullptr || frames == nullptr || count == 0 || positionOrInvalid(index) < 0) return;
    for (std::span rest(reinterpret_cast<const Frame*>(frames), count); !rest.empty();) {
        zv_pmem::Entry* entry = reserveEntry(*memory);
        if (entry == nullptr) return;
        const std::span part = rest.first(std::min(rest.size(), entry->frames.size()));
        entry->index = index;
        entry->frameCount = part.size();
        std::ranges::copy(part, entry->frames.begin());
        memory->handOver.commit();
        index += std::ssize(part);
        rest = rest.subspan(part.size());
    }
    memory->receivedUpTo = std::max(memory->receivedUpTo, index);
}

void zv_pmem_grid_ep(zv_pmem* memory, std::int64_t index, std::int64_t step, std::int64_t tick, bool playing,
                     std::int64_t epoch, std::int64_t jumpIndex) {
    if (memory == nullptr) return;
    const GridEvent event{{positionOrInvalid(index), positionOrInvalid(step), positionOrInvalid(tick), playing},
                          epoch,
                          positionOrInvalid(jumpIndex)};
    memory->song->noteTransport(event, memory->receivedUpTo);
    if (zv_pmem::Entry* entry = reserveEntry(*memory)) {
        entry->grid = event;
        entry->frameCount = 0;
        memory->handOver.commit();
    }
}

void zv_pmem_reset_why(zv_pmem* memory, const char* reason) {
    if (memory == nullptr) return;
    memory->receivedUpTo = kNone;
    memory->resetReason = reason != nullptr ? reason : "сброс";
    ++memory->resetsAsked;
}

std::uint32_t zv_pmem_look(const zv_pmem* memory) {
    return memory != nullptr ? zv_mem_xf(memory->song->store()) : 0;
}

void zv_pmem_rt(zv_pmem* memory, std::int64_t index, float* frames, std::uint32_t count, const std::uint8_t* missing,
                std::uint32_t lookAhead) noexcept {
    if (memory == nullptr || frames == nullptr || missing == nullptr || !isPosition(index)) return;
    if (memory->resetsAsked != memory->resetsDone) return;
    memory->song->fillGaps(index, {reinterpret_cast<Frame*>(frames), count}, {missing, std::size_t{count} + lookAhead});
}

void zv_pmem_stat(const zv_pmem* memory, zv_mem_stat& out) {
    out = memory != nullptr ? zv_mem_stat_get(memory->song->store()) : zv_mem_stat();
}

std::uint64_t zv_pmem_qdrop(const zv_pmem* memory) {
    return memory != nullptr ? memory->dropped.load() : 0;
}

} // namespace zv
