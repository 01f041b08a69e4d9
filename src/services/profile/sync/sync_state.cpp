#include "services/profile/sync/sync_state.h"

namespace zv {

QString ZVProfileSyncError::text() const {
    switch (kind) {
    case Kind::signedOut: return "signedOut";
    case Kind::expired: return "expired";
    case Kind::otherAccount: return "otherAccount";
    case Kind::rejected: break;
    }
    return "rejected(\"" + code + "\")";
}

QString ZVProfileSyncState::name() const {
    if (error) return "ошибка (" + error->text() + ')';
    if (kind == Kind::syncing) return "Syncing";
    return kind == Kind::offline ? "Offline" : "Online";
}

} // namespace zv
