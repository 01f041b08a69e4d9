#pragma once

#include "runtime/user_defaults.h"

namespace zv {

/// What the driver's entries in a feed item begin with.
inline constexpr std::string_view kDriverKeyPrefix = "vantrell:";

/// The least driver build that the current release requires, as the update feed states it.
namespace DriverNotice {

inline constexpr const char* element = "vantrell:minDriver";
inline constexpr const char* defaultsKey = "vantrell.update.requiredDriver";
inline constexpr const char* didChange = "vantrell.update.requiredDriverChanged";

[[nodiscard]] std::optional<std::int64_t> required(const Json& item);

[[nodiscard]] std::optional<std::int64_t> stored(const UserDefaults& defaults);
void store(std::optional<std::int64_t> required, UserDefaults& defaults);

/// Tells `listener` the name `didChange` whenever the stored requirement appears, changes or goes.
[[nodiscard]] Subscription observe(UserDefaults& defaults, std::function<void(const char* notification)> listener);

/// False also when no driver is installed.
[[nodiscard]] bool updateNeeded(std::optional<std::int64_t> required, std::optional<std::int64_t> installed);

} // namespace DriverNotice

} // namespace zv
