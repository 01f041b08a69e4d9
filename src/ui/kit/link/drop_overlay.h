#pragma once

#include "base/language/lang.h"
#include "base/status/drop_watch.h"
#include "ui/kit/design/view.h"

#include <optional>

namespace zv {

/// A spinner over the stage, and under it why the session is dropping and when it ends.
/// Only the spinner counts where the overlay is placed: the texts hang below it, so it never moves.
class ZVDropOverlay : public View {
public:
    enum class Placement {
        centred,    ///< the spinner at the centre of the room the overlay is given
        underneath, ///< the spinner at the top, for a column that keeps `hang` points of room for the texts
    };
    /// How far the texts reach below the spinner's frame.
    static constexpr int hang = 72;

    struct Lines {
        QString reason;
        QString ends;

        bool operator==(const Lines&) const = default;
    };

    /// Without `onEnd` there is no button to end the session at once.
    ZVDropOverlay(const Live<std::optional<ZVDropInfo>>& info, ZVLinkRole role, const LiveText& peer,
                  const Live<ZVLang>& lang, Action onEnd = {}, Placement placement = Placement::centred,
                  QWidget* parent = nullptr);

    [[nodiscard]] static Lines lines(const std::optional<ZVDropInfo>& info, ZVLinkRole role, const QString& peer,
                                     ZVLang lang);
};

} // namespace zv
