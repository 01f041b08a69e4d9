#include "base/notes/note_image_link.h"

#include "base/notes/daw_state.h"

#include <utility>

namespace zv {

ZVNoteImageLink::ZVNoteImageLink(std::shared_ptr<ZVNoteImages> images, ZVBlobLineChannel* channel)
    : images_(std::move(images)), channel_(ZVBlobLineChannel::weakReference(channel)) {
    if (!channel) return;
    channel->onBlobLine = [this, alive = lifetime_.token(), weakImages = std::weak_ptr(images_)](const QString& line) {
        if (ZVDawStateLine::isDaw(line)) {
            if (!alive.expired() && onDawLine) onDawLine(line);
        } else if (const auto receiver = weakImages.lock()) {
            receiver->receive(line);
        }
    };
}

void ZVNoteImageLink::update(bool rec, std::optional<ZVLinkGrade> grade, bool up) {
    images_->setGate(rec, grade);
    if (std::exchange(up_, up) == up) return;
    held_.clear();
    images_->linkChanged(up);
}

int ZVNoteImageLink::tick() {
    const auto channel = channel_.lock();
    if (!channel) return 0;
    held_ << images_->pump();

    int taken = 0;
    // Lines that were held back wait behind the gate too: a take that begins gets the link to itself.
    while (!held_.isEmpty() && !images_->paused() && channel->sendBlobLine(held_.first())) {
        held_.removeFirst();
        ++taken;
    }
    if (held_.size() > heldLimit) held_ = held_.last(heldLimit);
    return taken;
}

void ZVNoteImageLink::endSession() {
    held_.clear();
    up_.reset();
    images_->endSession();
}

} // namespace zv
