#pragma once

#include "runtime/json.h"

namespace zv {

/// The texts and numbers in the top dictionary of an XML property list; entries of other kinds are null.
/// None when the bytes are not such a list.
[[nodiscard]] std::optional<Json> parsePropertyList(const QByteArray& xml);

} // namespace zv
