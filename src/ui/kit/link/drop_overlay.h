#pragma once

#include "base/language/lang.h"
#include "base/status/drop_watch.h"
#include "ui/kit/design/view.h"

#include <optional>

namespace zv {

/// A spinner over the stage, and under it why the session is dropping and when it ends.
/// The spinner is at the view's centre whatever texts there are, so it never moves.
class ZVDropOverlay : public View {
public:
    struct Lines {
        QString reason;
        QString ends;

        bool operator==(const Lines&) const = default;
    };

    /// Without `onEnd` there is no button to end the session at once.
    ZVDropOverlay(const Live<std::optional<ZVDropInfo>>& info, ZVLinkRole role, const LiveText& peer,
                  const Live<ZVLang>& lang, Action onEnd = {}, QWidget* parent = nullptr);

    [[nodiscard]] static Lines lines(const std::optional<ZVDropInfo>& info, ZVLinkRole role, const QString& peer,
                                     ZVLang lang);
};

} // namespace zv
