#include "engine/blackbox/caf_file.h"

#include "engine/blackbox/files.h"
#include "engine/blackbox/system_hooks.h"
#include "engine/util/bytes.h"
#include "engine/util/cycle_code.h"
#include "engine/util/frame_ring.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace {

constexpr std::size_t kFileHeadBytes = 8;
constexpr std::size_t kChunkHeadBytes = 12;
constexpr std::size_t kDescriptionBytes = 32;
constexpr std::int64_t kEditCountBytes = 4;
constexpr off_t kDataChunkOffset = 52;
constexpr off_t kDataSizeOffset = kDataChunkOffset + 4;
constexpr std::int64_t kToEndOfFile = -1;
constexpr std::uint32_t kSampleBytes = sizeof(float);

template <class WriteFunction>
int writeAt(WriteFunction write, int descriptor, ByteView bytes, off_t offset) {
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = write(descriptor, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written == 0 ? EIO : blackbox::lastErrorOrIo();
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += written;
    }
    return 0;
}

int writeHeaderBytes(int descriptor, ByteView bytes, off_t offset) {
    errno = writeAt(::pwrite, descriptor, bytes, offset);
    return errno == 0 ? 0 : -1;
}

template <class ReadFunction>
ssize_t readAt(ReadFunction read, int descriptor, ByteSpan bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = read(descriptor, &bytes[done], bytes.size() - done, offset + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

bool readExactly(int descriptor, ByteSpan bytes, off_t offset) {
    return readAt(::pread, descriptor, bytes, offset) == static_cast<ssize_t>(bytes.size());
}

bool readDescription(CafFile& caf, off_t offset) {
    std::array<std::uint8_t, kDescriptionBytes> bytes{};
    if (!readExactly(caf.file.get(), bytes, offset)) return false;
    ByteReader reader(bytes);
    caf.sampleRate = reader.readBigEndian<double>();
    reader.skip(4 * sizeof(std::uint32_t)); // format, its flags, bytes and frames per packet
    caf.channels = reader.readBigEndian<std::uint32_t>();
    return true;
}

} // namespace

int zv_caf_write_header(int descriptor, std::uint32_t channels, double sampleRate) {
    constexpr std::uint16_t kVersion = 1;
    constexpr std::uint32_t kLittleEndianFloat = 3;
    constexpr std::uint32_t kFramesPerPacket = 1;

    std::array<std::uint8_t, blackbox::kHeaderBytes> header{};
    ByteWriter writer(header);
    writer.text("caff").writeBigEndian(kVersion).zeros(sizeof(std::uint16_t));
    writer.text("desc").writeBigEndian<std::int64_t>(kDescriptionBytes).writeBigEndian(sampleRate);
    writer.text("lpcm").writeBigEndian(kLittleEndianFloat).writeBigEndian(channels * kSampleBytes);
    writer.writeBigEndian(kFramesPerPacket).writeBigEndian(channels).writeBigEndian(8 * kSampleBytes);
    writer.text("data").writeBigEndian(kToEndOfFile).zeros(kEditCountBytes);
    return writeHeaderBytes(descriptor, header, 0);
}

int zv_caf_finish(int descriptor, std::uint64_t frames, std::uint32_t channels) {
    std::array<std::uint8_t, sizeof(std::uint64_t)> size{};
    ByteWriter(size).writeBigEndian<std::uint64_t>(frames * channels * kSampleBytes + kEditCountBytes);
    return writeHeaderBytes(descriptor, size, kDataSizeOffset);
}

std::optional<CafFile> zv_caf_open_read(const std::string& path) {
    CafFile caf{.file = blackbox::openForReading(path)};
    std::array<std::uint8_t, kChunkHeadBytes> head{};
    if (!caf.file || !readExactly(caf.file.get(), head, 0) || !asText(head).starts_with("caff")) return std::nullopt;

    const off_t fileSize = blackbox::sizeOfFile(caf.file.get());
    for (off_t offset = kFileHeadBytes; readExactly(caf.file.get(), head, offset);) {
        ByteReader reader(head);
        const std::string_view type = reader.text(4);
        std::int64_t size = reader.readBigEndian<std::int64_t>();
        offset += kChunkHeadBytes;
        if (type == "data") {
            if (size == kToEndOfFile) size = fileSize - offset;
            if (size < kEditCountBytes || ::lseek(caf.file.get(), offset + kEditCountBytes, SEEK_SET) < 0) break;
            if (caf.channels != 0)
                caf.frames = static_cast<std::uint64_t>(size - kEditCountBytes) / kSampleBytes / caf.channels;
            return caf;
        }
        if (size < 0 || size > fileSize || (type == "desc" && !readDescription(caf, offset))) break;
        offset += size;
    }
    return std::nullopt;
}

namespace blackbox {

off_t sizeOfFile(int descriptor) {
    struct stat status{};
    return ::fstat(descriptor, &status) == 0 ? status.st_size : -1;
}

os::FileDescriptor openForReading(const std::string& path) {
    // Another user may have put a pipe at the name, in a folder that others can write to: opening it without
    // blocking waits for no writer, and only a plain file is read.
    return openPlainFile(path, O_RDONLY);
}

void finishIfLeftOpen(const std::string& path) {
    const os::FileDescriptor file = openPlainFile(path, O_RDWR);
    std::array<std::uint8_t, kChunkHeadBytes> head{};
    struct stat status{};
    if (!file || ::fstat(file.get(), &status) != 0 || !readExactly(file.get(), head, kDataChunkOffset)) return;
    ByteReader reader(head);
    if (reader.text(4) != "data" || reader.readBigEndian<std::int64_t>() != kToEndOfFile) return;
    zv_caf_finish(file.get(), framesInFile(status.st_size), kStereo);
    ::futimens(file.get(), std::array{status.st_atim, status.st_mtim}.data());
}

ZV_TURN_CODE int writeFrames(DiskCalls& calls, int descriptor, std::uint64_t firstFrame,
                             std::span<const float> samples) {
    return calls.write(descriptor, asBytes(samples), offsetOfFrame(firstFrame));
}

namespace {

std::int64_t wholeFrames(ssize_t bytes) {
    return bytes < 0 ? -1 : bytes / static_cast<ssize_t>(kFrameBytes);
}

} // namespace

std::int64_t readFrames(DiskCalls& calls, int descriptor, std::uint64_t firstFrame, std::span<float> samples) {
    return wholeFrames(calls.read(descriptor, asWritableBytes(samples), offsetOfFrame(firstFrame)));
}

std::int64_t readFrames(int descriptor, std::uint64_t firstFrame, std::span<float> samples) {
    return wholeFrames(readSamplesAt(descriptor, asWritableBytes(samples), offsetOfFrame(firstFrame)));
}

ZV_TURN_CODE int writeSamplesAt(int descriptor, ByteView bytes, off_t offset) {
    return writeAt(writeSome, descriptor, bytes, offset);
}

ssize_t readSamplesAt(int descriptor, ByteSpan bytes, off_t offset) {
    return readAt(readSome, descriptor, bytes, offset);
}

} // namespace blackbox
} // namespace zv
