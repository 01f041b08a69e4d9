#include "ui/screens/session/artist_view_state.h"

#include "runtime/user_defaults.h"

namespace zv {
namespace {

Hooked<StageCorner> storedCorner(UserDefaults* defaults, const char* key, const Hooked<StageCorner>* property) {
    const QString stored = defaults ? defaults->text(key).value_or(QString()) : QString();
    return {StageCorner::named(stored).value_or(StageCorner::bottomRight), FollowUp::always, [=] {
                if (defaults) defaults->set(key, property->peek().rawValue());
            }};
}

Hooked<bool> storedFlag(UserDefaults* defaults, const char* key, const Hooked<bool>* property) {
    return {defaults && defaults->boolean(key).value_or(false), FollowUp::always, [=] {
                if (defaults) defaults->set(key, property->peek());
            }};
}

} // namespace

ArtistViewState::ArtistViewState(UserDefaults* defaults)
    : corner(storedCorner(defaults, "artist.self.corner", &corner)),
      big(storedFlag(defaults, "artist.self.big", &big)),
      selfHidden(storedFlag(defaults, "artist.self.hidden", &selfHidden)),
      faceCorner(storedCorner(defaults, "artist.face.corner", &faceCorner)) {}

} // namespace zv
