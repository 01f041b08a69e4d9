#pragma once

#include "base/language/lang.h"
#include "base/status/disk_report.h"
#include "base/status/link_vocabulary.h"
#include "ui/kit/design/view.h"

#include <optional>

namespace zv {

/// How full the volume of the recordings is, and how long it will last.
class ZVDiskBar : public View {
public:
    /// `report` gives only the title.
    ZVDiskBar(const Live<ZVDiskReport>& report, const Live<ZVDiskSpace>& space, ZVLinkRole role,
              const Live<ZVLang>& lang, const Live<std::optional<int>>& sampleRate, QWidget* parent = nullptr);

    [[nodiscard]] static ZVRGB color(ZVDiskLevel level);
};

} // namespace zv
