#pragma once

#include "base/language/lang.h"

#include <QString>

namespace zv::ZVLegal {

/// The privacy policy in this language. `host` is the service profile's `privacyHost`.
[[nodiscard]] inline QString privacyURL(ZVLang lang, const QString& host) {
    return "https://" + host + (lang == ZVLang::ru ? "/ru/privacy/" : "/privacy/");
}

} // namespace zv::ZVLegal
