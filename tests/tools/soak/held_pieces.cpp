#include "tools/soak/held_pieces.h"

#include "engine/blackbox/caf_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <iterator>
#include <utility>

namespace zv::test {

std::vector<HeldPiece> heldPieces(const zv_bbseg& segment) {
    std::vector<HeldPiece> pieces;
    for (const blackbox::Span& span : segment.spans) {
        const zv_range frames = segment.framesOf(span);
        std::vector<zv_range> parts{frames};
        for (const zv_range& gap : segment.gaps) {
            const zv_range absolute{segment.c0 + gap.from, segment.c0 + gap.to};
            std::vector<zv_range> rest;
            for (const zv_range& part : parts) {
                const zv_range before{part.from, std::min(part.to, absolute.from)};
                const zv_range after{std::max(part.from, absolute.to), part.to};
                if (!before.empty()) rest.push_back(before);
                if (!after.empty()) rest.push_back(after);
            }
            parts = std::move(rest);
        }
        const blackbox::TagScale scale = segment.scaleOf(span);
        for (const zv_range& part : parts) {
            if (part.empty()) continue;
            pieces.push_back({span.key.session,
                              {scale.tagOf(part.from), scale.tagOf(part.to)},
                              segment.path,
                              part.from - segment.c0});
        }
    }
    return pieces;
}

std::vector<HeldPiece> heldPieces(const std::filesystem::path& folder) {
    std::vector<HeldPiece> pieces;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        zv_bbseg segment;
        if (entry.path().extension() != ".caf" || zv_bbseg_load(segment, entry.path()) != 0) continue;
        std::ranges::move(heldPieces(segment), std::back_inserter(pieces));
    }
    return pieces;
}

bool compareWithTake(const HeldPiece& piece, const standin::TakeAssembly& take,
                     const std::function<void(std::uint64_t)>& differs) {
    const os::FileDescriptor file = blackbox::openForReading(piece.path);
    if (!file && errno == ENOENT) return false;
    constexpr std::uint64_t kChunkFrames = 48000;
    std::vector<float> samples(2 * kChunkFrames);
    for (std::uint64_t tag = piece.tags.from; tag < piece.tags.to; tag += kChunkFrames) {
        const std::uint64_t frames = std::min(kChunkFrames, piece.tags.to - tag);
        const std::int64_t read = blackbox::readFrames(file.get(), piece.fileFrame + (tag - piece.tags.from),
                                                       std::span(samples).first(2 * frames));
        for (std::uint64_t at = 0; at < frames; ++at) {
            const std::uint64_t of = tag + at;
            if (of < take.t0 || of >= take.end()) continue;
            const std::size_t there = 2 * (of - take.t0);
            const bool same =
                std::cmp_less(at, read) &&
                std::bit_cast<std::uint32_t>(samples[2 * at]) == std::bit_cast<std::uint32_t>(take.samples[there]) &&
                std::bit_cast<std::uint32_t>(samples[2 * at + 1]) ==
                    std::bit_cast<std::uint32_t>(take.samples[there + 1]);
            if (!same) differs(of);
        }
    }
    return true;
}

} // namespace zv::test
