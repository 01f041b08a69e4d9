#include "engine/memory/tape.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zv::memory {
namespace {

/// The origin is a whole page, so this holds for negative places too.
std::size_t offsetInPage(Place place) {
    return asSize(place & (kPageFrames - 1));
}

/// Calls `use(place, done, count)` for each part of a stretch that lies in one page.
template <class Use>
void forEachPagePart(Place place, std::size_t frames, Use use) {
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(frames - done, kPageFrames - offsetInPage(place));
        use(place, done, count);
        place += static_cast<Place>(count);
        done += count;
    }
}

} // namespace

std::uint8_t Tape::Page::entryFor(SegmentId segment) const {
    std::size_t firstFree = 0;
    for (std::size_t entry = 1; entry < kSegments; ++entry) {
        if (uses[entry] != 0 && segments[entry].get() == segment) return static_cast<std::uint8_t>(entry);
        if (uses[entry] == 0 && firstFree == 0) firstFree = entry;
    }
    return static_cast<std::uint8_t>(firstFree);
}

bool Tape::Page::write(std::size_t offset, SegmentId segment, std::span<const Frame> source) {
    const std::uint8_t entry = entryFor(segment);
    if (entry == 0) return false;
    sequence.write([&] {
        segments[entry].set(segment);
        for (const Frame frame : source) {
            if (const std::uint8_t previous = entries[offset].get()) --uses[previous];
            ++uses[entry];
            entries[offset].set(entry);
            frames[offset++].set(frame);
        }
    });
    return true;
}

void Tape::WipingDeleter::operator()(Page* page) const {
    ::explicit_bzero(page->frames.data(), sizeof page->frames);
    delete page;
}

Tape::Tape(const zv_mem_par& parameters, double minutes, Counters& counters)
    : counters_(counters),
      origin_(saturatingCast<std::int32_t>(std::floor(parameters.rate * parameters.originSeconds / kPageFrames)) *
              kPageFrames),
      pageLimit_(pagesFor(parameters.rate, 60 * minutes)),
      availableBytes_(parameters.availableBytes),
      reserveBytes_(parameters.reserveMb * 1e6),
      index_(pagesFor(parameters.rate, parameters.spanSeconds)) {
    pages_.reserve(pageLimit_);
}

bool Tape::addresses(Place place) const noexcept {
    return place >= origin_ && slotOf(place) < index_.size();
}

void Tape::write(Place start, SegmentId segment, std::span<const Frame> frames) {
    forEachPagePart(start, frames.size(), [&](Place place, std::size_t done, std::size_t count) {
        Page* page = addresses(place) ? pageForWriting(slotOf(place)) : nullptr;
        if (page == nullptr) {
            counters_.outOfRangeFrames += count;
            return;
        }
        page->lastWrite = ++writes_;
        if (page->write(offsetInPage(place), segment, frames.subspan(done, count))) counters_.writtenFrames += count;
    });
}

Tape::Page* Tape::pageForWriting(std::size_t slot) {
    if (Page* page = index_[slot].get()) return page;
    if (pages_.size() < pageLimit_) checkRamGuard();
    if (pages_.size() >= pageLimit_) return recycleOldest(slot);

    std::unique_ptr<Page, WipingDeleter> page(new (std::nothrow) Page());
    if (!page) return nullptr;
    page->slot.set(slot);
    index_[slot].set(page.get());
    ++counters_.pages;
    return pages_.emplace_back(std::move(page)).get();
}

void Tape::checkRamGuard() {
    if (pages_.empty() || availableBytes_ == nullptr) return;
    const std::uint64_t available = availableBytes_();
    if (available == 0 || static_cast<double>(available) >= reserveBytes_) return;
    pageLimit_ = pages_.size();
    fused_ = true;
}

Tape::Page* Tape::recycleOldest(std::size_t slot) {
    if (pages_.empty()) return nullptr;
    Page& page = **std::ranges::min_element(pages_, {}, [](const auto& candidate) { return candidate->lastWrite; });
    index_[page.slot.get()].set(nullptr);
    page.sequence.write([&] {
        page.slot.set(slot);
        page.uses.fill(0);
        for (auto& entry : page.entries) entry.set(0);
        for (auto& frame : page.frames) frame.set({});
    });
    index_[slot].set(&page);
    ++counters_.recycledPages;
    return &page;
}

void Tape::fetch(Place place, std::span<SegmentId> segments, std::span<Frame> frames) const noexcept {
    if (const Page* page = addresses(place) ? index_[slotOf(place)].get() : nullptr) {
        const std::size_t offset = offsetInPage(place);
        const auto copy = [&] {
            for (std::size_t i = 0; i < segments.size(); ++i)
                segments[i] = page->segments[page->entries[offset + i].get()].get();
            for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = page->frames[offset + i].get();
            return page->slot.get() == slotOf(place);
        };
        if (page->sequence.read(copy)) return;
        ++counters_.pageReadsGivenUp;
    }
    std::ranges::fill(segments, 0);
}

void Tape::fetch_span(Place start, std::span<SegmentId> segments, std::span<Frame> frames) const noexcept {
    forEachPagePart(start, segments.size(), [&](Place place, std::size_t done, std::size_t count) {
        fetch(place, segments.subspan(done, count), frames.empty() ? frames : frames.subspan(done, count));
    });
}

SegmentId Tape::segmentAt(Place place) const noexcept {
    SegmentId segment = 0;
    fetch(place, {&segment, 1}, {});
    return segment;
}

void Tape::drop_pages() {
    for (const auto& page : pages_) index_[page->slot.get()].set(nullptr);
    pages_.clear();
    counters_.pages = 0;
}

} // namespace zv::memory
