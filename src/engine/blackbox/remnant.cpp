#include "engine/blackbox/remnant.h"

#include "engine/blackbox/bounded_calls.h"
#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/files.h"
#include "engine/util/format.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace zv::blackbox {
namespace {

constexpr std::size_t kMaxPieces = 64;
constexpr std::uint64_t kChunkFrames = (std::uint64_t{1} << 20) / kFrameBytes;

/// The end of a remnant's stem; each 0 stands for any digit.
constexpr std::string_view kRemnantSuffix = "-r00000000000000000000-0000000000";

bool endsInRemnantSuffix(std::string_view stem) {
    const auto matches = [](char given, char expected) {
        return expected == '0' ? given >= '0' && given <= '9' : given == expected;
    };
    return stem.size() > kRemnantSuffix.size() &&
           std::ranges::equal(stem.substr(stem.size() - kRemnantSuffix.size()), kRemnantSuffix, matches);
}

/// Calls `use(offset, samples)` for each chunk of `frames` in a file, padding a short file with zeros.
/// Stops at the first errno, of reading or from `use`.
template <class Use>
int forEachChunk(DiskCalls& calls, int descriptor, zv_range frames, Use use) {
    std::vector<float> chunk;
    for (std::uint64_t offset = 0; offset < frames.length(); offset += kChunkFrames) {
        chunk.assign(std::min(kChunkFrames, frames.length() - offset) * kStereo, 0.0F);
        if (readFrames(calls, descriptor, frames.from + offset, chunk) < 0) return lastErrorOrIo();
        if (const int error = use(offset, std::span<const float>(chunk))) return error;
    }
    return 0;
}

/// `folder` holds the copy. Its header, sync and close go to that disk's thread, as its reads and writes do.
int copyAudio(DiskCalls& calls, int source, zv_range frames, std::uint32_t sampleRate, os::FileDescriptor copy,
              const std::string& folder) {
    const auto file = std::make_shared<os::FileDescriptor>(std::move(copy));
    const auto header = [file, sampleRate] {
        return zv_caf_write_header(file->get(), kStereo, sampleRate) == 0 ? 0 : lastErrorOrIo();
    };
    if (const int error = inTime(calls, folder, header)) return error;
    const auto write = [&](std::uint64_t offset, std::span<const float> samples) {
        return writeFrames(calls, file->get(), offset, samples);
    };
    if (const int error = forEachChunk(calls, source, frames, write)) return error;
    return inTime(calls, folder, [file, length = frames.length()] {
        const bool finished = zv_caf_finish(file->get(), length, kStereo) == 0 && syncFile(file->get()) == 0 &&
                              ::close(file->release()) == 0;
        return finished ? 0 : lastErrorOrIo();
    });
}

int verifyAudio(DiskCalls& calls, int source, zv_range frames, std::uint32_t sampleRate, const std::string& path) {
    const std::optional<CafFile> copy =
        onDiskOf(calls, folderOf(path), [path] { return zv_caf_open_read(path); }).value_or(std::nullopt);
    if (!copy || copy->channels != kStereo || copy->frames != frames.length() || copy->sampleRate != sampleRate)
        return EIO;

    std::vector<float> copied;
    return forEachChunk(calls, source, frames, [&](std::uint64_t offset, std::span<const float> original) {
        copied.resize(original.size());
        const bool whole =
            readFrames(calls, copy->file.get(), offset, copied) == static_cast<std::int64_t>(copied.size() / kStereo);
        return whole && std::memcmp(copied.data(), original.data(), original.size_bytes()) == 0 ? 0 : EIO;
    });
}

/// `part` counts from the segment's first frame.
Sidecar sidecarOfPart(const zv_bbseg& segment, const Sidecar& source, zv_range part, const std::string& path) {
    Sidecar remnant{.file = fileNameOf(path),
                    .sampleRate = source.sampleRate,
                    .card = source.card,
                    .cardEpoch = segment.cardEpoch,
                    .c0 = segment.c0 + part.from,
                    .compensation = segment.compensation,
                    .frames = part.length(),
                    .trimmedFrom = Sidecar::Origin{fileNameOf(segment.path), part}};
    for (Span span : segment.spans) {
        const zv_range shared = segment.framesOf(span).clippedTo({remnant.c0, remnant.c0 + remnant.frames});
        span.from = static_cast<std::int64_t>(shared.from - remnant.c0);
        if (!shared.empty()) remnant.spans.push_back(span);
    }
    for (const Gap& gap : source.gaps) {
        const zv_range shared = part.clippedTo({gap.at, gap.at + gap.frames});
        if (!shared.empty() || (gap.frames == 0 && part.contains(gap.at)))
            remnant.gaps.push_back({shared.from - part.from, shared.length(), gap.kind});
    }
    return remnant;
}

/// The audio comes last, so a scan never finds it without its sidecar, and with the time of the segment that it came
/// from, `modified`, so that it ages with that segment from the moment it is in place, listed or not.
int install(const Sidecar& sidecar, const std::string& audio, const std::string& path, double modified) {
    if (const int error = replaceFile(sidecarPathOf(path), formatSidecar(sidecar), Durability::synced)) return error;
    static_cast<void>(setModificationTime(audio, modified));
    int error = renameFile(audio, path);
    if (error == 0) {
        // As replaceFile: the rename is done, if less durable.
        if (const os::FileDescriptor folder = openFolder(folderOf(path))) static_cast<void>(syncFile(folder.get()));
        zv_bbseg loaded;
        const bool sound = zv_bbseg_load(loaded, path) == 0 && loaded.c0 == sidecar.c0 &&
                           loaded.frames == sidecar.frames && loaded.compensation == sidecar.compensation;
        error = sound ? 0 : EIO;
    }
    if (error != 0) deleteSegmentFiles(path);
    return error;
}

} // namespace

std::vector<zv_range> rest_in(zv_range extent, const zv_rs& mayGo, const Settings& settings) {
    std::vector<zv_range> pieces;
    const auto keep = [&](zv_range hole) {
        hole = hole.clippedTo(extent);
        if (hole.empty()) return;
        const std::uint64_t margin = settings.trimMarginFrames;
        const zv_range piece = extent.clippedTo({hole.from - std::min(hole.from, margin), hole.to + margin});
        if (pieces.empty() || piece.from > pieces.back().to + settings.trimMergeGapFrames)
            pieces.push_back(piece);
        else
            pieces.back().to = piece.to;
    };
    std::uint64_t holeStart = 0;
    for (const zv_range& range : mayGo) {
        keep({holeStart, range.from});
        holeStart = range.to;
    }
    keep({holeStart, kNoUpperBound});
    if (pieces.size() > kMaxPieces) pieces.clear();
    return pieces;
}

std::uint64_t totalLength(std::span<const zv_range> pieces) {
    std::uint64_t total = 0;
    for (const zv_range& piece : pieces) total += piece.length();
    return total;
}

std::string rest_name(const std::string& segmentPath, zv_range frames) {
    std::string stem = segmentPath.substr(0, segmentPath.size() - kAudioSuffix.size());
    if (endsInRemnantSuffix(stem)) stem.resize(stem.size() - kRemnantSuffix.size());
    return formatted("%s-r%020" PRIu64 "-%010" PRIu64 ".caf", stem.c_str(), frames.from, frames.length());
}

int write_rest(DiskCalls& calls, const zv_bbseg& segment, const Sidecar& sidecar, zv_range frames,
               const std::string& path, bool& removalGivenUp) {
    if (path == segment.path) return EEXIST;
    if (sidecar.sampleRate < 1) return EINVAL;
    // Each call other than the reads and writes of samples goes to the disk's thread too, in steps that each take the
    // time of one such call, whatever the segment's length.
    const std::string folder = folderOf(path);
    const auto source = onDiskOf(calls, folderOf(segment.path), [segment] { return zv_bbseg_open_audio(segment); });
    if (!source || !*source) return lastErrorOrIo();

    const zv_range part{frames.from - segment.c0, frames.to - segment.c0};
    std::optional<Temporary> temporary = onDiskOf(calls, folder, [path] { return createTemporary(path); });
    if (!temporary || !temporary->file) return lastErrorOrIo();
    int error = copyAudio(calls, source->get(), part, sidecar.sampleRate, std::move(temporary->file), folder);
    if (error == 0) error = verifyAudio(calls, source->get(), part, sidecar.sampleRate, temporary->path);
    if (error == 0) {
        error = inTime(calls, folder,
                       [remnant = sidecarOfPart(segment, sidecar, part, path), audio = temporary->path, path,
                        modified = segment.modified] { return install(remnant, audio, path, modified); });
    }
    if (error != 0) {
        removalGivenUp = inTime(calls, folder, [audio = temporary->path] { return removeFile(audio); }) == ETIMEDOUT;
    }
    return error;
}

} // namespace zv::blackbox
