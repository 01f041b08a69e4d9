#pragma once

#include "base/keys/key_combo.h"
#include "runtime/json.h"

#include <cstdint>

namespace zv {

/// The single talk key of earlier versions, as old preferences and the synchronised profile still hold it.
struct TalkKeyCombo {
    static constexpr std::uint64_t shift = 0x20000;
    static constexpr std::uint64_t control = 0x40000;
    static constexpr std::uint64_t option = 0x80000;
    static constexpr std::uint64_t command = 0x100000;
    static constexpr std::uint64_t mask = shift | control | option | command;

    std::uint16_t keyCode;
    std::uint64_t modifiers;
    QString label;

    /// Keeps only the flags of `mask`.
    TalkKeyCombo(std::uint16_t code, std::uint64_t flags, QString text)
        : keyCode(code), modifiers(flags & mask), label(std::move(text)) {}

    /// Their default.
    [[nodiscard]] static TalkKeyCombo space();

    /// The same key as the shortcut table knows it.
    [[nodiscard]] ZVKeyCombo combo() const;

    [[nodiscard]] Json toJson() const;
    /// All three members are required; the modifiers stay as they were stored.
    [[nodiscard]] static std::optional<TalkKeyCombo> fromJson(const Json& stored);

    bool operator==(const TalkKeyCombo&) const = default;
};

} // namespace zv
