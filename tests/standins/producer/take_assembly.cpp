#include "standins/producer/take_assembly.h"

#include "os/files.h"

#include <algorithm>
#include <bit>
#include <sstream>

namespace zv::standin {

void TakeAssembly::add(const TakeBlock& block) {
    const std::uint64_t frames = block.samples.size() / 2;
    if (block.firstTag < t0 || block.firstTag - t0 + frames > kLongestTakeFrames) return;
    const zv_range tags{block.firstTag, block.firstTag + frames};
    samples.resize(std::max(samples.size(), 2 * (tags.to - t0)));

    for (const zv_range& known : received.ranges) {
        const zv_range twice = known.clippedTo(tags);
        for (std::uint64_t sample = 0; sample < 2 * twice.length(); ++sample) {
            const float before = samples[2 * (twice.from - t0) + sample];
            const float now = block.samples[2 * (twice.from - tags.from) + sample];
            if (std::bit_cast<std::uint32_t>(before) != std::bit_cast<std::uint32_t>(now)) ++conflictingSamples;
        }
    }
    std::ranges::copy(block.samples, &samples[2 * (tags.from - t0)]);
    zv_rsg_add(received, tags.from, tags.to);
}

TakeAssembly TakeAssembly::part(zv_range tags) const {
    TakeAssembly part{.session = session, .t0 = tags.from, .rate = rate};
    const zv_range kept = tags.clippedTo({t0, end()});
    if (kept.empty()) return part;
    part.t0 = kept.from;
    const auto first = samples.begin() + static_cast<std::ptrdiff_t>((kept.from - t0) * 2);
    part.samples.assign(first, first + static_cast<std::ptrdiff_t>(kept.length() * 2));
    for (const zv_range& range : received.ranges) {
        if (const zv_range inside = range.clippedTo(kept); !inside.empty())
            static_cast<void>(zv_rsg_add(part.received, inside.from, inside.to));
    }
    return part;
}

zv_rs missingFrames(const zv_rs& offered, const zv_rsg& received, const zv_rs& notHeld, std::uint64_t t0,
                    std::uint64_t end) {
    zv_rs gaps = offered;
    zv_rs_add(gaps, t0, end);
    for (const zv_range& range : received.ranges) zv_rs_cut(gaps, range.from, range.to);
    for (const zv_range& range : notHeld) zv_rs_cut(gaps, range.from, range.to);
    return gaps;
}

zv_rs TakeAssembly::missing() const {
    return missingFrames(offered, received, notHeld, t0, end());
}

std::string TakeAssembly::differencesFrom(const std::vector<float>& played, const zv_rsg& unjudged) const {
    std::uint64_t first = 0, last = 0, count = 0, silent = 0, arrived = 0;
    auto skipped = unjudged.ranges.begin();
    for (std::uint64_t frame = 0; frame < frames() && 2 * frame + 1 < played.size(); ++frame) {
        const std::size_t at = 2 * frame;
        while (skipped != unjudged.ranges.end() && skipped->to <= t0 + frame) ++skipped;
        if (skipped != unjudged.ranges.end() && skipped->contains(t0 + frame)) continue;
        if (samples[at] == played[at] && samples[at + 1] == played[at + 1]) continue;
        if (count++ == 0) first = frame;
        last = frame;
        if (samples[at] == 0 && samples[at + 1] == 0) ++silent;
        const std::uint64_t tag = t0 + frame;
        if (std::ranges::any_of(received.ranges, [&](const zv_range& range) { return range.contains(tag); })) {
            ++arrived;
        }
    }
    if (count == 0 && played.size() == samples.size()) return {};
    std::ostringstream text;
    text << count << " of " << frames() << " frames, first at tag " << t0 + first << ", last at " << t0 + last << "; "
         << silent << " silent, " << arrived << " arrived; " << resentFrames << " resent, " << conflictingSamples
         << " samples arrived twice with other bits";
    return text.str();
}

bool TakeAssembly::writeWav(const std::filesystem::path& path) const {
    constexpr std::uint32_t kHeaderBytes = 46;
    constexpr std::uint16_t kFloatFormat = 3;
    const ByteView data = asBytes(std::span(samples));
    const auto dataBytes = static_cast<std::uint32_t>(data.size());

    std::vector<std::uint8_t> file(kHeaderBytes + data.size());
    ByteWriter out(file);
    out.text("RIFF").u32(kHeaderBytes - 8 + dataBytes).text("WAVE");
    out.text("fmt ").u32(18).u16(kFloatFormat).u16(2).u32(rate).u32(rate * kBytesPerAudioFrame);
    out.u16(kBytesPerAudioFrame).u16(32).u16(0);
    out.text("data").u32(dataBytes).bytes(data);
    return !os::writeFileAtomically(path, asText(out.written()));
}

} // namespace zv::standin
