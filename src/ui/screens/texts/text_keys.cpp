#include "ui/screens/texts/text_keys.h"

namespace zv {

// clang-format off
#define ZV_TEXT_KEY(name) #name,

std::span<const char* const> keyNames(K) {
    static constexpr const char* names[] = {
#include "ui/screens/texts/keys/localizable.inc"
    };
    return names;
}

std::span<const char* const> keyNames(PK) {
    static constexpr const char* names[] = {
#include "ui/screens/texts/keys/pro.inc"
    };
    return names;
}

std::span<const char* const> keyNames(AK) {
    static constexpr const char* names[] = {
#include "ui/screens/texts/keys/audio.inc"
    };
    return names;
}

std::span<const char* const> keyNames(SK) {
    static constexpr const char* names[] = {
#include "ui/screens/texts/keys/settings.inc"
    };
    return names;
}

std::span<const char* const> keyNames(RK) {
    static constexpr const char* names[] = {
#include "ui/screens/texts/keys/room.inc"
    };
    return names;
}

std::span<const char* const> keyNames(UK) {
    static constexpr const char* names[] = {
#include "ui/screens/texts/keys/setup.inc"
    };
    return names;
}

#undef ZV_TEXT_KEY
// clang-format on

std::optional<PK> knobKey(const QString& control) {
    return keyFromRawValue<PK>("pro_" + control);
}

} // namespace zv
