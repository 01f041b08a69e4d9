// ZVNoteImages: what both directions share, and the queries.

#include "base/notes/note_images.h"

#include "os/folders.h"
#include "runtime/numbers.h"
#include "runtime/resources.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr qsizetype kJournalIdLength = 8;

int percentOf(std::int64_t done, int total) {
    return total < 1 ? 0 : int(std::min<std::int64_t>(100, done * 100 / total));
}

} // namespace

QString ZVNoteImages::artistDir() {
    return fromPath(os::folder(os::Folder::temporary) / "vantrell-artist-note-images");
}

ZVNoteImages::ZVNoteImages(Role role, const QString& dir, int chunk, std::int64_t byteQuota, int countQuota,
                           std::function<double()> now)
    : role_(role),
      chunk_(std::clamp(chunk, 1, maxChunk)),
      folder_(dir, role == Role::artist),
      now_(std::move(now)),
      byteQuota_(byteQuota),
      countQuota_(countQuota) {}

void ZVNoteImages::setLog(LogLine log) {
    const std::scoped_lock guard(lock_);
    log_ = std::move(log);
}

void ZVNoteImages::receive(const QString& line) {
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const auto is = [&](const char* kind, qsizetype count) { return words.size() == count && words[0] == kind; };
    const auto offset = [&] { return parseInteger(words[2]).value_or(-1); };

    // The receiver keeps an id in lower case, whichever case the sender wrote it in (see `onOffer`).
    const auto id = [&] { return words[1].toLower(); };

    const std::scoped_lock guard(lock_);
    if (is("blob.prev", 3)) onPreview(id(), words[2]);
    if (is("blob.offer", 7)) onOffer(words);
    if (is("blob.chunk", 4)) onChunk(id(), offset(), words[3]);
    if (is("blob.cancel", 2)) onCancel(id());
    if (is("blob.ack", 3)) onAck(words[1], offset());
    if (is("blob.done", 2)) onDone(words[1]);
    if (is("blob.err", 2)) onError(words[1]);
}

void ZVNoteImages::setGate(bool rec, std::optional<ZVLinkGrade> grade) {
    const std::scoped_lock guard(lock_);
    rec_ = rec;
    grade_ = grade;
}

void ZVNoteImages::retry(const QString& id) {
    if (!validID(id)) return;
    const std::scoped_lock guard(lock_);
    if (Out* out = findOut(id)) {
        if (out->phase == OutPhase::failed) out->acked = 0;
        if (out->isStopped() || out->phase == OutPhase::needOffer) restart(*out);
    }
    if (const auto in = ins_.find(id); in != ins_.end() && in->second.failure) retryReception(in->second);
}

void ZVNoteImages::endSession() {
    const std::scoped_lock guard(lock_);
    outs_.clear();
    ins_.clear();
    outbox_.clear();
    previews_.clear();
    stoppedIn_.clear();
    ++endedSessions_;
    if (role_ == Role::artist) folder_.wipe();
}

bool ZVNoteImages::hasActiveTransfer() const {
    const std::scoped_lock guard(lock_);
    const auto isArriving = [this](const auto& entry) {
        return !entry.second.failure && !stoppedIn_.contains(entry.first);
    };
    return !outbox_.isEmpty() || std::ranges::any_of(outs_, &Out::isActive) || std::ranges::any_of(ins_, isArriving);
}

bool ZVNoteImages::paused() const {
    const std::scoped_lock guard(lock_);
    return isGateClosed();
}

bool ZVNoteImages::offline() const {
    const std::scoped_lock guard(lock_);
    return !linkUp_;
}

ZVImageState ZVNoteImages::image(const QString& id) const {
    const std::scoped_lock guard(lock_);
    if (const auto meta = folder_.completeImage(id))
        return ZVImageState::ready(folder_.file(*meta), meta->width, meta->height);
    if (!validID(id) || !ins_.contains(id)) return ZVImageState::unknown();
    const In& in = ins_.at(id);
    return in.failure ? ZVImageState::failed(*in.failure)
                      : ZVImageState::loading(percentOf(folder_.partSize(id), in.meta.size));
}

ZVTransferState ZVNoteImages::transfer(const QString& id) const {
    using Kind = ZVTransferState::Kind;
    const std::scoped_lock guard(lock_);
    const Out* out = findOut(id);
    if (!out) return {Kind::local};
    if (out->isStopped()) return {Kind::failed};
    if (out->phase == OutPhase::done) return {Kind::delivered};
    if (out->phase <= OutPhase::offered) return {Kind::waiting};
    return {Kind::sending, percentOf(out->acked, out->meta.size)};
}

std::optional<ZVImageFlight> ZVNoteImages::flight(const QString& id) const {
    using Kind = ZVImageFlight::Kind;
    if (!validID(id)) return std::nullopt;
    const std::scoped_lock guard(lock_);
    if (const Out* out = findOut(id)) {
        if (out->isActive()) return ZVImageFlight{Kind::sending, out->acked, out->meta.size, !linkUp_};
        if (out->isStopped()) return ZVImageFlight{Kind::stopped};
        return now_() - out->doneAt < deliveredShown ? std::optional(ZVImageFlight{Kind::delivered}) : std::nullopt;
    }
    if (stoppedIn_.contains(id)) return ZVImageFlight{Kind::receivingStopped};
    const auto in = ins_.find(id);
    if (in == ins_.end() || in->second.failure) return std::nullopt;
    return ZVImageFlight{Kind::receiving, int(folder_.partSize(id)), in->second.meta.size, !linkUp_};
}

std::optional<QByteArray> ZVNoteImages::preview(const QString& id) const {
    const std::scoped_lock guard(lock_);
    if (const Out* out = findOut(id); out && out->preview) return out->preview;
    const auto received = previews_.find(id);
    return received == previews_.end() ? std::nullopt : std::optional(received->second);
}

bool ZVNoteImages::has(const QString& id) const {
    const std::scoped_lock guard(lock_);
    return folder_.completeImage(id).has_value();
}

std::optional<QByteArray> ZVNoteImages::bytes(const QString& id) const {
    const std::scoped_lock guard(lock_);
    const auto meta = folder_.readMeta(id);
    return meta ? folder_.readFile(*meta) : std::nullopt;
}

bool ZVNoteImages::adopt(const QByteArray& data, const QString& sha, const QString& mime, int width, int height) {
    if (data.isEmpty() || !isImageMime(mime) || width < 1 || height < 1 || ZVImagePrep::sha(data) != sha) return false;
    const std::scoped_lock guard(lock_);
    return folder_.completeImage(sha) || folder_.writePrivately({sha, int(data.size()), mime, width, height}, data);
}

const ZVNoteImages::Out* ZVNoteImages::findOut(const QString& id) const {
    const auto found = std::ranges::find_if(outs_, [&](const Out& out) { return out.meta.sha == id; });
    return found == outs_.end() ? nullptr : &*found;
}

ZVNoteImages::Out* ZVNoteImages::findOut(const QString& id) {
    return const_cast<Out*>(std::as_const(*this).findOut(id));
}

void ZVNoteImages::journal(const char* event, const QString& id, const QString& details) const {
    if (log_) log_(QString("note-img: %1 %2 %3").arg(event, id.left(kJournalIdLength), details).trimmed());
}

} // namespace zv
