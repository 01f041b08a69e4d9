#pragma once

/// The texts of the contacts screen in English and Russian, read from the kits' catalogue under
/// "contacts.<key>". A plain value, used on the main thread by the screen model, its views, the tray
/// menu and the call notifications.

#include "base/language/lang.h"

#include <QString>

#include <array>
#include <optional>

namespace zv {

using ZVContactsLang = ZVLang;

enum class ZVContactsKey {
    recents,
    contacts,
    search,
    newSession,
    newSessionHint,
    online,
    inSession,
    offline,
    lastSession,
    today,
    yesterday,
    call,
    callName,
    callSoon,
    inviteByLink,
    remove,
    block,
    more,
    calling,
    callingRetry,
    noAnswer,
    declined,
    busy,
    noConnection,
    needsLinkSession,
    cancel,
    cancelCall,
    close,
    callAgain,
    callWith,
    isCalling,
    accept,
    decline,
    incomingFrom,
    pasteLink,
    sessionLink,
    join,
    notInSession,
    contactsButton,
    dockRecents,
    appIsCalling,
};

inline constexpr int kContactsKeyCount = 41;

/// Every key, in the order above.
[[nodiscard]] const std::array<ZVContactsKey, kContactsKeyCount>& allContactsKeys();
/// The key's own name, such as "needsLinkSession".
[[nodiscard]] QString rawValue(ZVContactsKey key);
[[nodiscard]] std::optional<ZVContactsKey> contactsKeyFromRawValue(const QString& raw);

struct ZVContactsText {
    ZVContactsLang lang = ZVContactsLang::en;

    /// The language of the user's preferred languages: Russian when the first begins with "ru".
    [[nodiscard]] static ZVContactsText system();

    /// The text of `key` with `argument` in its one placeholder. A text that this language lacks is taken
    /// in English, and one that both lack is the key's name.
    [[nodiscard]] QString operator()(ZVContactsKey key, const QString& argument = {}) const;

    /// The accessibility value of an open pop-over button.
    [[nodiscard]] QString expanded() const;

    bool operator==(const ZVContactsText&) const = default;
};

} // namespace zv
