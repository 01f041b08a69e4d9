#include "engine/blackbox/segment.h"

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/files.h"
#include "engine/blackbox/sidecar.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace zv {

using namespace blackbox;

void blackbox::chainSpans(std::vector<Span>& spans, std::int64_t lastEnd) {
    for (std::size_t i = 0; i < spans.size(); ++i) spans[i].end = i + 1 < spans.size() ? spans[i + 1].from : lastEnd;
}

zv_range zv_bbseg::reachOf(const Span& span) const {
    return {c0 + static_cast<std::uint64_t>(span.from),
            span.end == Span::kOpen ? kNoUpperBound : c0 + static_cast<std::uint64_t>(span.end)};
}

bool zv_bbseg::hasSession(SessionKey key) const {
    return std::ranges::any_of(spans, [&](const Span& span) { return span.key == key; });
}

void zv_bbseg::listGap(const Gap& gap) {
    if (gap.kind == GapKind::callbackSkip || gap.frames == 0) return;
    if (gaps.size() == kMaxListedGaps)
        gapsOverflowed = true;
    else
        gaps.push_back({gap.at, gap.at + gap.frames});
}

namespace blackbox {

FileIdentity identityOf(const struct stat& status) {
    return {.device = status.st_dev, .inode = status.st_ino, .size = status.st_size, .modified = status.st_mtim};
}

bool isSameFile(const FileIdentity& known, const struct stat& status) {
    if (known.size < 0) return false;
    if (status.st_dev == known.device && status.st_ino == known.inode) return true;
    return status.st_size == known.size && status.st_mtim.tv_sec == known.modified.tv_sec &&
           status.st_mtim.tv_nsec == known.modified.tv_nsec;
}

} // namespace blackbox

int zv_bbseg_load(zv_bbseg& segment, const std::string& path) {
    segment = {.path = path, .bytesOnDisk = seg_bytes(path)};
    struct stat status{};
    if (statFile(path, status) == 0) {
        segment.modified = static_cast<double>(status.st_mtime);
        segment.identity = identityOf(status);
    }

    std::optional<Sidecar> sidecar = readSidecar(path);
    segment.bad = !sidecar;
    if (!sidecar) return -1;

    segment.c0 = sidecar->c0;
    segment.compensation = sidecar->compensation;
    segment.cardEpoch = sidecar->cardEpoch;
    // After a crash the audio is ahead of its sidecar.
    segment.frames = std::max(sidecar->frames, framesInFile(status.st_size));
    segment.spans = std::move(sidecar->spans);
    chainSpans(segment.spans, static_cast<std::int64_t>(segment.frames));
    for (const Gap& gap : sidecar->gaps) segment.listGap(gap);
    return 0;
}

os::FileDescriptor zv_bbseg_open_audio(const zv_bbseg& segment) {
    os::FileDescriptor file = openForReading(segment.path);
    struct stat status{};
    if (file && (::fstat(file.get(), &status) != 0 || !isSameFile(segment.identity, status))) {
        errno = ENOENT;
        return {};
    }
    return file;
}

bool zv_bbseg_done(const zv_bbseg& segment) {
    return zv_rs_covers(segment.confirmed, segment.c0, segment.c0 + segment.frames);
}

std::uint64_t zv_bbseg_ack(zv_bbseg& segment, const zv_tagset& ack, bool open) {
    const std::uint64_t before = zv_rs_total(segment.confirmed);
    for (const Span& span : segment.spans) {
        if (!span.key.isSession() || span.key != SessionKey{ack.session, ack.t0}) continue;
        zv_range reach = segment.reachOf(span);
        if (open && &span == &segment.spans.back()) reach.to = kNoUpperBound;
        for (const zv_range& tags : ack.tags) {
            const zv_range frames = segment.scaleOf(span).framesOf(tags).clippedTo(reach);
            zv_rs_add(segment.confirmed, frames.from, frames.to);
        }
    }
    return zv_rs_total(segment.confirmed) - before;
}

} // namespace zv
