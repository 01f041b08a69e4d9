#pragma once

/// The CAF files of the blackbox: a 68-byte header, then frames of 32-bit little-endian floats.

#include "engine/blackbox/disk_calls.h"
#include "engine/util/bytes.h"
#include "os/file_descriptor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace zv {

/// Writes a header that leaves the length open, so the file is readable at any moment. Returns 0, or -1 with errno.
int zv_caf_write_header(int descriptor, std::uint32_t channels, double sampleRate);

/// Puts the final length into the header. Returns 0, or -1 with errno.
int zv_caf_finish(int descriptor, std::uint64_t frames, std::uint32_t channels);

struct CafFile {
    os::FileDescriptor file; ///< Positioned at the first sample.
    double sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frames = 0;
};

[[nodiscard]] std::optional<CafFile> zv_caf_open_read(const std::string& path);

namespace blackbox {

inline constexpr std::uint64_t kHeaderBytes = 68;
inline constexpr std::uint64_t kFrameBytes = 8;

/// Where a frame lies in a segment file.
constexpr off_t offsetOfFrame(std::uint64_t frame) {
    return static_cast<off_t>(kHeaderBytes + kFrameBytes * frame);
}

/// How many whole frames a segment file of this size holds.
constexpr std::uint64_t framesInFile(off_t size) {
    return size > offsetOfFrame(0) ? static_cast<std::uint64_t>(size - offsetOfFrame(0)) / kFrameBytes : 0;
}

/// The size of an open file, or -1.
[[nodiscard]] off_t sizeOfFile(int descriptor);

[[nodiscard]] os::FileDescriptor openForReading(const std::string& path);

/// Puts the length into the header of a segment that a crash left open, and keeps its age. The format allows an
/// open length, but most audio editors refuse it.
void finishIfLeftOpen(const std::string& path);

/// Writes stereo frames through `zv_bb_pwrite`, across short writes and signals, as one call of `calls`. Returns 0 or
/// an errno.
int writeFrames(DiskCalls& calls, int descriptor, std::uint64_t firstFrame, std::span<const float> samples);

/// Reads stereo frames through `zv_bb_pread`, across short reads and signals, as one call of `calls`. Returns how many
/// whole ones the file had, or -1 with errno.
std::int64_t readFrames(DiskCalls& calls, int descriptor, std::uint64_t firstFrame, std::span<float> samples);

/// The same on the calling thread, for whoever reads the blackbox's files from outside the engine.
std::int64_t readFrames(int descriptor, std::uint64_t firstFrame, std::span<float> samples);

/// What `DiskCalls` runs: all of `bytes` through `zv_bb_pwrite` at `offset`, on the calling thread. Returns 0 or an
/// errno.
int writeSamplesAt(int descriptor, ByteView bytes, off_t offset);

/// Up to `bytes.size()` through `zv_bb_pread` from `offset` on, on the calling thread. Returns how many the file had,
/// or -1 with errno.
ssize_t readSamplesAt(int descriptor, ByteSpan bytes, off_t offset);

} // namespace blackbox
} // namespace zv
