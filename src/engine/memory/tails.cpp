#include "engine/memory/tails.h"

namespace zv::memory {

void Tails::Slot::write(const Seam& seam, TailKind newKind, std::span<const Frame> source, SegmentId newVia) {
    sequence.write([&] {
        place.set(seam.place);
        from.set(seam.from);
        to.set(seam.to);
        via.set(newVia != 0 ? newVia : seam.to);
        kind.set(newKind);
        for (std::size_t i = 0; i < source.size(); ++i) frames[i].set(source[i]);
    });
}

std::optional<SegmentId> Tails::Slot::read(const Seam& seam, TailKind wanted, std::span<Frame> out) const noexcept {
    SegmentId owner = 0;
    const bool found = sequence.read([&] {
        if (Seam{place.get(), from.get(), to.get()} != seam || kind.get() != wanted) return false;
        owner = via.get();
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = frames[i].get();
        return true;
    });
    return found ? std::optional(owner) : std::nullopt;
}

Tails::Tails(std::int64_t xf, Counters& counters) : counters_(counters) {
    for (Slot& slot : slots_) slot.frames = std::vector<SharedFrame>(asSize(xf));
    provisional_.frames = std::vector<SharedFrame>(asSize(xf));
}

std::size_t Tails::slotOf(Place place, std::size_t probe) noexcept {
    constexpr std::uint64_t kMultiplier = 0x379B97F4A7C15;
    return ((static_cast<std::uint64_t>(place) * kMultiplier >> 40) + probe) % kSlots;
}

Tails::Slot& Tails::slotToReplace(Place place, TailKind kind) {
    // A free slot has the stamp 0, so it goes before the oldest one in use.
    Slot* oldest = nullptr;
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
        Slot& slot = slots_[slotOf(place, probe)];
        if (slot.from.get() != 0 && slot.place.get() == place && slot.kind.get() == kind) return slot;
        if (oldest == nullptr || slot.stamp <= oldest->stamp) oldest = &slot;
    }
    return *oldest;
}

void Tails::tail_put(const Seam& seam, TailKind kind, std::span<const Frame> frames, SegmentId via) {
    Slot& slot = slotToReplace(seam.place, kind);
    slot.write(seam, kind, frames, via);
    slot.stamp = ++stamps_;
    ++counters_.tailsStored;
}

void Tails::setProvisional(const Seam& seam, std::span<const Frame> frames, SegmentId via) {
    provisional_.write(seam, TailKind::leadIn, frames, via);
}

std::optional<SegmentId> Tails::tail_get2(const Seam& seam, TailKind kind, std::span<Frame> frames) const noexcept {
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
        if (const auto owner = slots_[slotOf(seam.place, probe)].read(seam, kind, frames)) return owner;
    }
    return provisional_.read(seam, kind, frames);
}

std::optional<SegmentId> Tails::tail_get(const Seam& seam, std::span<Frame> frames) const noexcept {
    const std::optional<SegmentId> via = tail_get2(seam, TailKind::leadIn, frames);
    return via && (*via == seam.to || hasContinuation({seam.place, *via, seam.to})) ? via : std::nullopt;
}

void Tails::clear() {
    for (Slot& slot : slots_) {
        slot.write({}, TailKind::continuation, {}, 0);
        slot.stamp = 0;
    }
    dropProvisional();
}

} // namespace zv::memory
