/// Putting pictures into notes, and pumping their transfer.

#include "base/notes/note_ops.h"
#include "runtime/text.h"
#include "session/model/session_model.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kImageNoticeSeconds = 6;

} // namespace

/// The pictures of one paste or drop, and where they go.
struct SessionModel::ImageBatch {
    std::vector<QByteArray> images;
    NoteTabID tab = 0;
    int position = 0;
};

void SessionModel::noteImagesTick() {
    noteImageLink_.update(isRecording(), linkGrade(), producerReachable());
    noteImageLink_.tick();
}

void SessionModel::startNoteImageLoop() {
    noteImagesTick();
    double period = producerReachable() ? noteImageIdlePeriod : noteImageOffPeriod;
    if (noteImageLink_.wantsFastTick()) period = noteImageFastPeriod;
    noteImageLoop_ = wakeAfter(period, &SessionModel::startNoteImageLoop);
}

void SessionModel::insertNoteImages(std::vector<QByteArray> images, std::optional<int> at) {
    const NoteTab* note = selectedNote();
    if (!note || images.empty()) return;
    const int length = static_cast<int>(scalarCount(note->text));
    const int position = std::clamp(at.value_or(noteSelection(note->id).upper), 0, length);

    noteImageNotice = std::nullopt;
    noteImagesPreparing.edit() += static_cast<int>(images.size());
    noteImageTask_ = tasks_.share(insertBatch({std::move(images), note->id, position}, noteImageTask_));
}

Task<> SessionModel::insertBatch(ImageBatch batch, std::optional<Promise<>> previous) {
    if (previous) co_await *previous;
    const auto self = shared_from_this(); // a batch that has begun is finished

    QStringList lines;
    std::optional<ZVImageError> lastError;
    for (const QByteArray& image : batch.images) {
        try {
            const ZVImageHandle handle = co_await noteImages_->sendAsync(image, true);
            lines << ZVNoteOps::image(batch.position++, handle);
        } catch (const ZVImageError& error) {
            lastError = error;
        } catch (const Cancelled&) {
            // The session ended meanwhile, which is no fault of the picture's.
        } catch (const std::exception&) {
            lastError = ZVImageError::encodeFailed;
        }
        --noteImagesPreparing.edit();
    }

    if (lastError) showImageNotice(*lastError);
    if (!lines.isEmpty() && !hasLeft() && notebook->tab(batch.tab)) sendNoteOps(batch.tab, lines);
}

void SessionModel::showImageNotice(ZVImageError error) {
    noteImageNotice = error;
    noteImageNoticeClear_ = clock_.after(kImageNoticeSeconds, [this] { noteImageNotice = std::nullopt; });
}

void SessionModel::showNoteFullNotice() {
    noteFullNotice = true;
    noteFullNoticeClear_ = clock_.after(kImageNoticeSeconds, [this] { noteFullNotice = false; });
}

Task<> SessionModel::waitNoteImages() {
    if (const auto latest = noteImageTask_) co_await *latest;
}

} // namespace zv
