#pragma once

#include "base/notes/blob_line.h"
#include "base/notes/note_images.h"
#include "runtime/event_loop.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

/// Joins the note images to a side channel: sorts the incoming lines, and holds the outgoing ones that
/// the channel refuses. It has no timer: the owner calls `update` and then `tick`. Main thread.
class ZVNoteImageLink {
public:
    /// Of the lines that the channel has refused, the newest are kept; time-outs make good the others.
    static constexpr qsizetype heldLimit = 16;

    /// Receives the lines of the producer's DAW state.
    std::function<void(const QString& line)> onDawLine;

    /// Takes over the channel's `onBlobLine`. The channel may be null, and may be destroyed first.
    ZVNoteImageLink(std::shared_ptr<ZVNoteImages> images, ZVBlobLineChannel* channel);

    [[nodiscard]] ZVNoteImages& images() const { return *images_; }

    /// A change of `up` drops the held lines and lets the images begin their conversations again.
    void update(bool rec, std::optional<ZVLinkGrade> grade, bool up);
    void update(bool rec, bool linkGood, bool up) { update(rec, linkGood ? ZVLinkGrade::good : ZVLinkGrade::poor, up); }

    /// Returns how many lines the channel took.
    int tick();

    [[nodiscard]] bool wantsFastTick() const { return !held_.isEmpty() || images_->hasActiveTransfer(); }
    void endSession();

private:
    std::shared_ptr<ZVNoteImages> images_;
    std::weak_ptr<ZVBlobLineChannel> channel_;
    QStringList held_;
    std::optional<bool> up_;
    Lifetime lifetime_;
};

} // namespace zv
