#include "standins/producer/take_store.h"

#include <algorithm>
#include <bit>

namespace zv::standin {
namespace {

constexpr std::uint64_t kChannels = 2;

} // namespace

void TakeStore::add(const TakeBlock& block) {
    if (block.firstTag - t0 > kLongestTakeFrames) return;
    const zv_range tags{block.firstTag, block.firstTag + block.samples.size() / kChannels};
    conflictingSamples += countConflicts(tags, block.samples);
    write(tags.from - t0, block.samples);
    frames_ = std::max(frames_, tags.to - t0);
    zv_rsg_add(received, tags.from, tags.to);
}

zv_rs TakeStore::missing() const {
    return missingFrames(offered, received, notHeld, t0, end());
}

TakeAssembly TakeStore::assembled(zv_range tags) const {
    const zv_range kept{std::clamp(tags.from, t0, end()), std::clamp(tags.to, t0, end())};
    TakeAssembly part{.session = session,
                      .t0 = kept.from,
                      .rate = rate,
                      .samples = std::vector<float>(kChannels * kept.length()),
                      .offered = offered,
                      .notHeld = notHeld,
                      .resentFrames = resentFrames,
                      .conflictingSamples = conflictingSamples};
    read(kept.from - t0, part.samples);
    for (const zv_range& range : received.ranges) {
        if (const zv_range inside = range.clippedTo(kept); !inside.empty())
            zv_rsg_add(part.received, inside.from, inside.to);
    }
    for (zv_rs* set : {&part.offered, &part.notHeld}) {
        zv_rs_cut(*set, 0, tags.from);
        zv_rs_cut(*set, tags.to, kNoUpperBound);
    }
    return part;
}

std::uint64_t TakeStore::countConflicts(zv_range tags, std::span<const float> samples) const {
    std::uint64_t count = 0;
    std::vector<float> before;
    for (const zv_range& known : received.ranges) {
        const zv_range twice = known.clippedTo(tags);
        if (twice.empty()) continue;
        before.resize(kChannels * twice.length());
        read(twice.from - t0, before);
        const std::span<const float> now = samples.subspan(kChannels * (twice.from - tags.from), before.size());
        for (std::size_t sample = 0; sample < before.size(); ++sample) {
            if (std::bit_cast<std::uint32_t>(before[sample]) != std::bit_cast<std::uint32_t>(now[sample])) ++count;
        }
    }
    return count;
}

void TakeStore::write(std::uint64_t frame, std::span<const float> samples) {
    while (!samples.empty()) {
        const std::uint64_t piece = frame / kPieceFrames;
        const std::uint64_t offset = frame % kPieceFrames;
        const std::size_t count = std::min<std::size_t>(samples.size(), kChannels * (kPieceFrames - offset));
        if (pieces_.size() <= piece) pieces_.resize(piece + 1);
        // Zeroed, as a vector's new room is: what has not arrived reads as silence.
        if (!pieces_[piece]) pieces_[piece] = std::make_unique<float[]>(kChannels * kPieceFrames);
        std::ranges::copy(samples.first(count), pieces_[piece].get() + kChannels * offset);
        samples = samples.subspan(count);
        frame += count / kChannels;
    }
}

void TakeStore::read(std::uint64_t frame, std::span<float> samples) const {
    while (!samples.empty()) {
        const std::uint64_t piece = frame / kPieceFrames;
        const std::uint64_t offset = frame % kPieceFrames;
        const std::size_t count = std::min<std::size_t>(samples.size(), kChannels * (kPieceFrames - offset));
        if (piece < pieces_.size() && pieces_[piece]) {
            std::copy_n(pieces_[piece].get() + kChannels * offset, count, samples.begin());
        } else {
            std::fill_n(samples.begin(), count, 0.0F);
        }
        samples = samples.subspan(count);
        frame += count / kChannels;
    }
}

} // namespace zv::standin
