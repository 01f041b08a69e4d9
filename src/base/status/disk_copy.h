#pragma once

#include "base/language/lang.h"
#include "base/status/disk_report.h"
#include "base/status/link_vocabulary.h"

#include <QString>

#include <optional>

/// The texts of the disk bar and of the disk warnings.
namespace zv::ZVDiskCopy {

/// Whole minutes, or whole hours from two hours on.
[[nodiscard]] QString duration(double seconds, ZVLang lang);
[[nodiscard]] QString used(const ZVDiskSpace& space, ZVLang lang);

/// The recording time that the space holds.
[[nodiscard]] QString hours(const ZVDiskSpace& space, std::optional<int> sampleRate, ZVLang lang);
[[nodiscard]] QString title(const ZVDiskReport& report, ZVLinkRole role, ZVLang lang);
[[nodiscard]] ZVLinkStatusText status(const ZVDiskWarning& warning, ZVLang lang);
/// The engine would not start for want of space: nothing records and nobody hears the performer. `place` is
/// `recordings` or `system`, the disk that must have `neededGB` free.
[[nodiscard]] ZVLinkStatusText refused(ZVDiskWarning::Place place, double neededGB, ZVLang lang);

} // namespace zv::ZVDiskCopy
