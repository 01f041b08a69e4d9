#pragma once

#include "runtime/raw_values.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

/// The keys of the six text tables. A key's text is its name, so each is written once, in keys/.
namespace zv {

// clang-format off
#define ZV_TEXT_KEY(name) name,
enum class K {
#include "ui/screens/texts/keys/localizable.inc"
};
enum class PK {
#include "ui/screens/texts/keys/pro.inc"
};
enum class AK {
#include "ui/screens/texts/keys/audio.inc"
};
enum class SK {
#include "ui/screens/texts/keys/settings.inc"
};
enum class RK {
#include "ui/screens/texts/keys/room.inc"
};
enum class UK {
#include "ui/screens/texts/keys/setup.inc"
};
#undef ZV_TEXT_KEY
// clang-format on

/// The names of an enumeration's keys, in its order.
std::span<const char* const> keyNames(K);
std::span<const char* const> keyNames(PK);
std::span<const char* const> keyNames(AK);
std::span<const char* const> keyNames(SK);
std::span<const char* const> keyNames(RK);
std::span<const char* const> keyNames(UK);

template <typename Key>
concept TextKey = requires(Key key) { keyNames(key); };

template <TextKey Key>
[[nodiscard]] QString rawValue(Key key) {
    return QString::fromLatin1(keyNames(key)[static_cast<std::size_t>(key)]);
}

template <TextKey Key>
[[nodiscard]] std::vector<Key> allCases() {
    std::vector<Key> keys;
    for (std::size_t index = 0; index < keyNames(Key{}).size(); ++index) keys.push_back(static_cast<Key>(index));
    return keys;
}

template <TextKey Key>
[[nodiscard]] std::optional<Key> keyFromRawValue(const QString& raw) {
    return caseNamed(raw, allCases<Key>());
}

/// The label of one of the producer's sound controls: "mic" gives PK::pro_mic.
[[nodiscard]] std::optional<PK> knobKey(const QString& control);

} // namespace zv
