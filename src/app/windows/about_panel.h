#pragma once

#include <memory>

class QWidget;

namespace zv {

/// A small window with the application's icon, name and version. It is not shown yet.
[[nodiscard]] std::unique_ptr<QWidget> makeAboutPanel();

} // namespace zv
