#pragma once

#include "runtime/properties.h"
#include "ui/kit/effects/mix_group.h"
#include "ui/screens/session/artist_layout.h"

#include <optional>

namespace zv {

class UserDefaults;

/// The main window's own choices. All but `mixBlock` are stored at every assignment. Main thread only.
class ArtistViewState {
public:
    using Corner = StageCorner;

    /// Without `defaults`, which have to outlive it, nothing is read or stored.
    explicit ArtistViewState(UserDefaults* defaults = nullptr);

    [[nodiscard]] QSize pipSize() const { return big() ? ArtistLayout::pipBig : ArtistLayout::pipSmall; }

    Hooked<Corner> corner; ///< Of the self view, like the next two.
    Hooked<bool> big;
    Hooked<bool> selfHidden; ///< Counts only in a session without video.
    Hooked<Corner> faceCorner;
    Observable<std::optional<ZVMixGroup>> mixBlock; ///< The effect that is open in the sound drawer.
};

} // namespace zv
