#pragma once

#include "runtime/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zv {

/// An XML property list as JSON; dates and data stay the texts they are written as. None when it is malformed.
[[nodiscard]] std::optional<Json> parsePropertyList(const QByteArray& xml);
[[nodiscard]] std::optional<Json> readPropertyList(const QString& path);

} // namespace zv
