#include "standins/producer/take_store.h"

#include "os/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace zv::standin {
namespace {

constexpr std::uint64_t kChannels = 2;
constexpr std::uint64_t kFrameBytes = kChannels * sizeof(float);

} // namespace

void TakeStore::add(const TakeBlock& block) {
    const std::uint64_t frames = block.samples.size() / kChannels;
    if (block.firstTag < t0 || block.firstTag - t0 + frames > kLongestTakeFrames) return;
    const zv_range tags{block.firstTag, block.firstTag + frames};
    const std::uint64_t conflicts = countConflicts(tags, block.samples);
    if (!write(tags.from - t0, block.samples)) {
        unkeptFrames += frames;
        return;
    }
    conflictingSamples += conflicts;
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

bool TakeStore::write(std::uint64_t frame, std::span<const float> samples) {
    if (!file_) file_ = os::FileDescriptor(::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    const auto bytes = std::as_bytes(samples);
    std::size_t done = 0;
    while (file_ && done < bytes.size()) {
        const ssize_t written = ::pwrite(file_.get(), bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(frame * kFrameBytes + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    if (done == bytes.size()) {
        failing_ = false;
        return true;
    }
    // Once for each stretch of failures, which may go on for every block until the disk has room again.
    if (!std::exchange(failing_, true)) {
        std::fprintf(stderr, "the producer cannot keep the take in %s: %s; it asks for it again\n", folder_.c_str(),
                     os::errorText(errno).c_str());
    }
    return false;
}

void TakeStore::read(std::uint64_t frame, std::span<float> samples) const {
    const auto bytes = std::as_writable_bytes(samples);
    std::size_t done = 0;
    while (file_ && done < bytes.size()) {
        const ssize_t got = ::pread(file_.get(), bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(frame * kFrameBytes + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::system_error(os::lastError(), "read the producer's take");
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    // Past the end of the file, or before the file was made, nothing has arrived.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(done), bytes.end(), std::byte{0});
}

} // namespace zv::standin
