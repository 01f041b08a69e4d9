// ZVNoteImages: the sender.

#include "base/notes/note_images.h"
#include "runtime/background.h"
#include "runtime/encoding.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zv {

ZVImageHandle ZVNoteImages::send(const QByteArray& data, bool shared) {
    return storeAndQueue(prepare(data, shared), shared);
}

Task<ZVImageHandle> ZVNoteImages::sendAsync(QByteArray data, bool shared) {
    const auto currentSession = [this] {
        const std::scoped_lock guard(lock_);
        return endedSessions_;
    };
    const int session = currentSession();
    const Prepared prepared = co_await inBackground([data, shared] { return prepare(data, shared); });
    if (currentSession() != session) throw Cancelled();
    co_return storeAndQueue(prepared, shared);
}

ZVNoteImages::Prepared ZVNoteImages::prepare(const QByteArray& data, bool shared) {
    const ZVPreparedImage image = ZVImagePrep::prepare(data);
    return {image, shared ? ZVImagePrep::preview(image.data) : std::nullopt, data.size()};
}

ZVImageHandle ZVNoteImages::storeAndQueue(const Prepared& prepared, bool shared) {
    const ZVPreparedImage& image = prepared.image;
    const Meta meta{image.sha256, int(image.data.size()), image.mime, image.width, image.height};

    const std::scoped_lock guard(lock_);
    if (!folder_.writeFile(meta, image.data) || !folder_.writeMeta(meta)) throw std::runtime_error(kSaveFailure);
    Out* earlier = findOut(meta.sha);
    if (shared && earlier && earlier->isStopped()) restart(*earlier);
    if (shared && !earlier) {
        outs_.push_back({.meta = meta, .data = image.data, .preview = prepared.preview, .queued = now_()});
        journal("в очередь", meta.sha,
                formatText("%d Б %s %dx%d (исходник %lld Б)", meta.size, qUtf8Printable(meta.mime), meta.width,
                           meta.height, prepared.sourceBytes));
    }
    return {meta.sha, meta.width, meta.height, meta.size, meta.mime, meta.sha};
}

QStringList ZVNoteImages::pump() {
    const std::scoped_lock guard(lock_);
    const double now = now_();
    failVanished();
    countPause(now);
    if (isGateClosed()) return {};

    QStringList lines = std::exchange(outbox_, {});
    repeatUnansweredOffers(now);
    announce(lines, now);
    sendOneChunk(lines, now);
    rewindUnansweredChunks(now);
    return lines;
}

void ZVNoteImages::linkChanged(bool up) {
    const std::scoped_lock guard(lock_);
    linkUp_ = up;
    if (!up) return;
    for (Out& out : outs_) {
        if (out.phase == OutPhase::cancelled) out.tellCancel = true;
        if (!out.isActive()) continue;
        out.phase = OutPhase::needOffer;
        out.stale = 0;
    }
}

void ZVNoteImages::cancel(const QString& id) {
    const std::scoped_lock guard(lock_);
    Out* out = findOut(id);
    if (!out || !out->isActive()) return;
    out->phase = OutPhase::cancelled;
    out->tellCancel = true;
    journal("отменено", id, formatText("на %d из %d Б", out->acked, out->meta.size));
}

void ZVNoteImages::failVanished() {
    for (Out& out : outs_) {
        if (!out.isActive() || folder_.hasFile(out.meta)) continue;
        out.phase = OutPhase::failed;
        journal("файл пропал", out.meta.sha);
    }
}

void ZVNoteImages::countPause(double now) {
    const auto previous = std::exchange(pumpedAt_, now);
    if (!previous || !isGateClosed()) return;
    for (Out& out : outs_) {
        if (out.isActive()) out.paused += std::max(0.0, now - std::max(*previous, out.queued));
    }
}

void ZVNoteImages::repeatUnansweredOffers(double now) {
    for (Out& out : outs_) {
        if (out.phase != OutPhase::offered || now - out.lastSend <= ackTimeout) continue;
        out.phase = OutPhase::needOffer;
        ++out.resent;
        ++out.stale;
    }
}

void ZVNoteImages::announce(QStringList& lines, double now) {
    const auto addAfterPreview = [&lines](const Out& out, const QString& line) {
        if (out.preview) lines << "blob.prev " + out.meta.sha + ' ' + toBase64(*out.preview);
        lines << line;
    };
    for (Out& out : outs_) {
        if (out.phase != OutPhase::cancelled || !out.tellCancel) continue;
        addAfterPreview(out, "blob.cancel " + out.meta.sha);
        out.tellCancel = false;
    }
    for (Out& out : outs_) {
        if (out.phase != OutPhase::needOffer) continue;
        const Meta& meta = out.meta;
        addAfterPreview(out, QString("blob.offer %1 %1 %2 %3 %4 %5")
                                 .arg(meta.sha)
                                 .arg(meta.size)
                                 .arg(meta.mime)
                                 .arg(meta.width)
                                 .arg(meta.height));
        out.phase = OutPhase::offered;
        out.lastSend = now;
    }
}

void ZVNoteImages::sendOneChunk(QStringList& lines, double now) {
    if (now < nextChunkAt_) return;
    const auto out = std::ranges::find_if(
        outs_, [](const Out& each) { return each.phase == OutPhase::sending && each.acked == each.sent; });
    if (out == outs_.end()) return;

    const QByteArray piece = out->data.mid(out->acked, chunk_);
    const QString line = QString("blob.chunk %1 %2 ").arg(out->meta.sha).arg(out->acked) + toBase64(piece);
    lines << line;
    out->sent = out->acked + int(piece.size());
    out->lastSend = now;
    nextChunkAt_ =
        now + double(line.size()) / (grade_ == ZVLinkGrade::good ? wireBytesPerSecond : fairWireBytesPerSecond);
}

void ZVNoteImages::rewindUnansweredChunks(double now) {
    for (Out& out : outs_) {
        const bool inFlight = out.phase == OutPhase::sending && out.acked != out.sent;
        if (!inFlight || now - out.lastSend <= ackTimeout) continue;
        out.sent = out.acked;
        ++out.resent;
    }
}

void ZVNoteImages::onAck(const QString& id, std::int64_t offset) {
    Out* out = findOut(id);
    if (!out || offset < 0 || offset > out->meta.size || out->phase == OutPhase::done) return;
    if (out->phase == OutPhase::cancelled) {
        out->acked = int(offset);
    } else if (out->phase == OutPhase::sending && out->stale > 0 && offset <= out->acked) {
        // The late answer to an offer that was repeated: it is no request to go back.
        --out->stale;
    } else {
        out->acked = out->sent = int(offset);
        out->lastSend = now_();
        out->phase = offset == out->meta.size ? OutPhase::awaitDone : OutPhase::sending;
    }
}

void ZVNoteImages::onDone(const QString& id) {
    Out* out = findOut(id);
    if (!out || out->phase == OutPhase::done) return;
    out->phase = OutPhase::done;
    out->acked = out->meta.size;
    out->doneAt = now_();
    journal("доставлено", id,
            formatText("%d Б за %.1f с (из них пауза %.1f с, досылок %d)", out->meta.size, out->doneAt - out->queued,
                       out->paused, out->resent));
}

void ZVNoteImages::onError(const QString& id) {
    if (Out* out = findOut(id)) out->phase = OutPhase::failed;
}

void ZVNoteImages::restart(Out& out) {
    // Should this fail, the next pump finds the file missing.
    if (!folder_.hasFile(out.meta) && folder_.writeMeta(out.meta)) std::ignore = folder_.writeFile(out.meta, out.data);
    out.phase = OutPhase::needOffer;
    out.tellCancel = false;
    out.sent = out.acked;
    out.stale = 0;
    out.queued = now_();
    out.paused = 0;
}

} // namespace zv
