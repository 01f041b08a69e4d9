// ZVNoteImages: the receiver.

#include "base/notes/note_images.h"
#include "runtime/encoding.h"
#include "runtime/numbers.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::size_t kMostPreviews = 64;
constexpr qsizetype kMostStopped = 256;
constexpr qsizetype kLongestPreviewText = 2734;
constexpr int kMostMismatches = 2;

constexpr const char* kNoRoom = "Not enough room for more images in this session";
constexpr const char* kWrongHash = "checksum";

/// blob.offer id id size mime width height
/// Either case of the hexadecimal digits is taken, and the id kept in lower case, so that one image makes one record.
std::optional<ImageFolder::Meta> parseOffer(const QStringList& words) {
    const QString id = words[1].toLower();
    const auto size = parseInt32(words[3]);
    const auto width = parseInt32(words[5]);
    const auto height = parseInt32(words[6]);
    if (words[1] != words[2] || !isImageId(id) || !isImageMime(words[4]) || !width || !height) return std::nullopt;
    if (size < 1 || size > ZVNoteImages::receiveLimit) return std::nullopt;
    return ImageFolder::Meta{id, *size, words[4], *width, *height};
}

QString ackLine(const QString& id, std::int64_t offset) {
    return "blob.ack " + id + ' ' + QString::number(offset);
}

QString doneLine(const QString& id) {
    return "blob.done " + id;
}

} // namespace

void ZVNoteImages::onOffer(const QStringList& words) {
    const auto meta = parseOffer(words);
    if (!meta) return;
    stoppedIn_.remove(meta->sha);

    // Without its description a stored image could never be shown, so it is not done before that is written.
    const bool stored = folder_.hasFile(*meta);
    if (stored && (folder_.completeImage(meta->sha) || folder_.writeMeta(*meta))) {
        ins_.erase(meta->sha);
        answer(doneLine(meta->sha));
        return;
    }

    In& in = ins_[meta->sha];
    in.meta = *meta;
    if (!stored && !hasRoomFor(*meta)) {
        refuse(in, kNoRoom);
    } else if (stored || !folder_.writeMeta(*meta)) {
        refuse(in, kSaveFailure);
    } else {
        acceptOffer(in);
    }
}

void ZVNoteImages::acceptOffer(In& in) {
    const QString& id = in.meta.sha;
    if (!in.started) {
        in.started = now_();
        journal("приём", id, formatText("%d Б", in.meta.size));
    }
    if (in.failure) in.mismatches = 0;
    in.failure.reset();
    if (folder_.partSize(id) >= in.meta.size) folder_.removePart(id);
    answer(ackLine(id, folder_.partSize(id)));
}

void ZVNoteImages::onChunk(const QString& id, std::int64_t offset, const QString& base64) {
    const auto found = ins_.find(id);
    if (found == ins_.end()) {
        // The sender has missed the first answer.
        if (folder_.completeImage(id)) answer(doneLine(id));
        return;
    }
    In& in = found->second;
    if (in.failure) return;

    const QByteArray piece = parseBase64(base64).value_or(QByteArray());
    const std::int64_t held = folder_.partSize(id);
    const std::int64_t end = held + piece.size();
    if (offset != held || piece.isEmpty() || end > in.meta.size) {
        answer(ackLine(id, held));
    } else if (!folder_.appendToPart(id, piece)) {
        folder_.removePart(id);
        refuse(in, kSaveFailure);
    } else if (end < in.meta.size) {
        answer(ackLine(id, end));
    } else {
        verify(in);
    }
}

void ZVNoteImages::verify(In& in) {
    const QString id = in.meta.sha;
    const QByteArray received = folder_.readPart(id);
    const bool intact = ZVImagePrep::sha(received) == id;
    if (intact && !ZVImagePrep::isReceivable(received, in.meta.mime)) {
        folder_.removePart(id);
        refuse(in, kNotShowable);
        return;
    }
    if (intact && folder_.writeMeta(in.meta) && folder_.movePartIntoPlace(in.meta)) {
        const double now = now_();
        journal("принято", id, formatText("%d Б за %.1f с", in.meta.size, now - in.started.value_or(now)));
        answer(doneLine(id));
        previews_.erase(id);
        ins_.erase(id);
        return;
    }

    folder_.removePart(id);
    if (intact) {
        refuse(in, kSaveFailure);
    } else if (++in.mismatches < kMostMismatches) {
        answer(ackLine(id, 0));
    } else {
        refuse(in, kWrongHash);
    }
}

void ZVNoteImages::onPreview(const QString& id, const QString& base64) {
    if (!validID(id) || base64.size() > kLongestPreviewText) return;
    const auto jpeg = parseBase64(base64);
    if (!jpeg || jpeg->size() > ZVImagePrep::previewLimit || !ZVImagePrep::isPreview(*jpeg) ||
        folder_.completeImage(id))
        return;
    if (previews_.size() >= kMostPreviews && !previews_.contains(id)) previews_.erase(previews_.begin());
    previews_[id] = *jpeg;
}

void ZVNoteImages::onCancel(const QString& id) {
    // The partial file stays, so a later offer resumes.
    if (validID(id) && stoppedIn_.size() < kMostStopped && !folder_.completeImage(id)) stoppedIn_.insert(id);
}

void ZVNoteImages::retryReception(In& in) {
    const ImageFolder::Usage usage = used(in.meta.sha);
    if (usage.count >= countQuota_ || usage.bytes + in.meta.size > byteQuota_) return;
    in.failure.reset();
    in.mismatches = 0;
    folder_.removePart(in.meta.sha);
    // Even if the same line is waiting: this one must come after the refusal.
    outbox_ << ackLine(in.meta.sha, 0);
}

void ZVNoteImages::refuse(In& in, const QString& reason) {
    in.failure = reason;
    answer("blob.err " + in.meta.sha);
}

void ZVNoteImages::answer(const QString& line) {
    if (!outbox_.contains(line)) outbox_ << line;
}

/// What is on disk, and what the other open receptions will still add.
ImageFolder::Usage ZVNoteImages::used(const QString& excluding) const {
    ImageFolder::Usage usage = folder_.usage();
    for (const auto& [id, in] : ins_) {
        if (id == excluding || in.failure) continue;
        const std::int64_t held = folder_.partSize(id);
        if (held == 0) ++usage.count;
        usage.bytes += std::max<std::int64_t>(0, in.meta.size - held);
    }
    return usage;
}

bool ZVNoteImages::hasRoomFor(const Meta& meta) const {
    // A partial file of this image is counted already.
    const ImageFolder::Usage usage = used(meta.sha);
    const std::int64_t held = folder_.partSize(meta.sha);
    return usage.count + (held == 0 ? 1 : 0) <= countQuota_ && usage.bytes - held + meta.size <= byteQuota_;
}

} // namespace zv
