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
    if (!diskReport()) return std::nullopt;
    std::optional<int> sampleRate;
    if (format()) sampleRate = saturate<int>(static_cast<double>(format()->sampleRate));
    return diskReport()->warning(sampleRate);
}

} // namespace zv
