#include "base/audio/device_loss.h"

namespace zv {

void ZVDeviceLoss::update(const std::optional<Missing>& out, const std::optional<Missing>& inp) {
    QSet<QString> missing;
    std::optional<QString> standIn;
    for (const auto& side : {out, inp}) {
        if (!side) continue;
        missing.insert(side->uid);
        if (!standIn) standIn = side->usingUID;
    }
    const bool newlyMissing = !seen_.contains(missing);
    if (newlyMissing || using_) using_ = standIn;
    seen_ = missing;
}

} // namespace zv
