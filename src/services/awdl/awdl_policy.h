#pragma once

#include "runtime/user_defaults.h"

#include <QString>

#include <array>
#include <optional>

namespace zv {

/// The user's standing choice on turning AWDL off during sessions.
enum class ZVAwdlChoice { always, ask, never };

inline constexpr std::array kAllAwdlChoices = {ZVAwdlChoice::always, ZVAwdlChoice::ask, ZVAwdlChoice::never};
inline constexpr const char* kAwdlChoiceKey = "awdlDuringSessions";

[[nodiscard]] QString rawValue(ZVAwdlChoice choice);
/// None without a store, or when it holds no choice.
[[nodiscard]] std::optional<ZVAwdlChoice> loadAwdlChoice(const UserDefaults* store);

/// The user's answer to the question sheet.
enum class ZVAwdlAnswer { always, thisSession, notNow };

[[nodiscard]] QString nameOf(ZVAwdlAnswer answer);

/// What decides whether awdl0 is held down, and what the user is asked.
struct ZVAwdlPolicy {
    std::optional<ZVAwdlChoice> choice;
    bool session = false;
    bool wifi = false;
    std::optional<bool> thisSession; ///< The answer for the current session.
    bool cameraNeedsAwdl = false;
    bool hasInterface = true; ///< Most machines have no awdl0, and then there is nothing to ask about.

    [[nodiscard]] bool applies() const { return session && wifi && hasInterface && !cameraNeedsAwdl; }
    [[nodiscard]] bool hold() const;
    [[nodiscard]] bool sheet() const;
    [[nodiscard]] bool offer() const { return applies() && !hold(); }

    void answer(ZVAwdlAnswer answer);
    /// A change forgets the answer for the session.
    void setSession(bool active);

    bool operator==(const ZVAwdlPolicy&) const = default;
};

} // namespace zv
