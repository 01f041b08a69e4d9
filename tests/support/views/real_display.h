#pragma once

// Tests with a real X server, window manager, pointer and keyboard:
//
//     TEST(Strip, WorksWithARealPointer) {
//         if (!onRealDisplay()) return;
//         ...

#include "support/system/child_process.h"

#include <QWidget>

#include <optional>

namespace zv::test {

/// In the ordinary test process: starts a display, runs the current test again on it, reports how that
/// went and returns false. In that second process: returns true.
[[nodiscard]] bool onRealDisplay();

/// Sends real input, as in `xdotool({"click", "1"})`. The events are handled when the test next spins.
std::string xdotool(Command arguments);

/// Moves the real pointer to `point` of `widget`, or to its middle, and waits until it has arrived.
void movePointerTo(const QWidget* widget, std::optional<QPoint> point = {});

} // namespace zv::test
