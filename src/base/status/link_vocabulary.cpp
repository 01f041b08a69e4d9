#include "base/status/link_vocabulary.h"

#include "base/language/kit_catalog.h"

#include <QStringList>

namespace zv {

QString rawValue(ZVLinkRole role) {
    return role == ZVLinkRole::studio ? "studio" : "artist";
}

QString rawValue(ZVLinkState state) {
    constexpr std::array<const char*, kAllLinkStates.size()> names{
        "good",       "fair",         "poor",    "reconnecting", "noServer",    "linkRefused", "peerOffline",
        "notSecured", "audioStopped", "diskLow", "diskFull",     "diskOffline", "journalOff",
    };
    return names[static_cast<std::size_t>(state)];
}

QString rawValue(ZVLinkLock lock) {
    constexpr std::array names{"none", "closed", "open"};
    return names[static_cast<std::size_t>(lock)];
}

QString peerDisplayName(const QString& peer, ZVLinkRole role, ZVLang lang) {
    if (!peer.isEmpty()) return peer;
    return role == ZVLinkRole::studio ? ZVKitCatalog::text("link.whoArtist", lang) : "Studio";
}

QString ZVLinkStatusText::full() const {
    QStringList parts{pill, line1, line2};
    parts.removeAll(QString());
    return parts.join(" — ");
}

} // namespace zv
