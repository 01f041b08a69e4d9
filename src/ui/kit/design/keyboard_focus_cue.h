#pragma once

#include "runtime/observation.h"

#include <QObject>

#include <initializer_list>
#include <memory>

class QWidget;

namespace zv {

/// Decides whether focus rings show: from a press of Tab until the next click.
class ZVKeyboardFocusCue : public QObject {
public:
    enum class Input { tab, otherKey, mouseDown };

    /// Tab in the key codes of the stored shortcuts.
    static constexpr int tabKeyCode = 48;

    /// The cue of all windows of the application.
    static ZVKeyboardFocusCue& shared();

    Observable<bool> visible{false};

    void handle(Input input);
    /// Starts to watch the application's input, which goes on unchanged. Further calls do nothing.
    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// Whether the keyboard is on one of `widgets`, kept as each takes it and loses it, for as long as they live.
[[nodiscard]] std::shared_ptr<Observable<bool>> keyboardOnAnyOf(std::initializer_list<QWidget*> widgets);

} // namespace zv
