/// The blackbox's recordings and the disk that holds them.

#include "runtime/numbers.h"
#include "session/model/session_model.h"

#include <algorithm>

namespace zv {

bool SessionModel::lowSpace() const {
    return std::ranges::any_of(kLowSpaceTroubles, [this](Trouble each) { return troubles->contains(each); });
}

bool SessionModel::clearStorageEnabled() const {
    return canClearStorage() && storage()->clearableBytes > 0 && !isRecording();
}

bool SessionModel::clearStorage() {
    if (!clearStorageEnabled()) return false;
    backend_->send(PerformerCommands::ClearConfirmed{});
    return true;
}

void SessionModel::refreshDisk() {
    const DiskProbe& probe = diskProbe.peek();
    diskReport = probe ? probe() : std::nullopt;
}

std::optional<ZVDiskWarning> SessionModel::diskWarning() const {
    std::optional<ZVDiskWarning> warning;
    if (diskReport()) {
        std::optional<int> sampleRate;
        if (format()) sampleRate = saturate<int>(static_cast<double>(format()->sampleRate));
        warning = diskReport()->warning(sampleRate);
    }
    // A disk with room to spare can still refuse every file, read-only or gone from under the folder: the take then
    // reaches the producer live while no copy of it is kept here, and the performer must know it before recording.
    if (!warning && troubles->contains(Trouble::blackBoxError)) {
        warning = ZVDiskWarning{ZVDiskWarning::Kind::journalOff, ZVDiskWarning::Place::system};
    }
    return warning;
}

} // namespace zv
