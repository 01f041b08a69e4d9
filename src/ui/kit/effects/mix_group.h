#pragma once

#include <QStringList>

#include <array>

namespace zv {

/// An effect block of the performer's own mix.
enum class ZVMixGroup { reverb, delay, eq, comp };

inline constexpr std::array kAllMixGroups{ZVMixGroup::reverb, ZVMixGroup::delay, ZVMixGroup::eq, ZVMixGroup::comp};

/// Every parameter of a block, its level first. The EQ has no level.
[[nodiscard]] QStringList allKeys(ZVMixGroup group);

} // namespace zv
