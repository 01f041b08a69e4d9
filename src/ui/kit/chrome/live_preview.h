#pragma once

// Keeps something live, such as a camera preview, switched on exactly while a view is shown in an open window.

#include "runtime/observation.h"

#include <QWidget>

#include <functional>

namespace zv {

/// Calls `set` with true when its view appears and with false when the view is hidden, closed or destroyed.
class ZVLivePreview : public QObject {
public:
    ZVLivePreview(QWidget* view, std::function<void(bool)> set);
    ~ZVLivePreview() override;

    /// Calls `set` with true once more, if the preview is on.
    void restart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void switchTo(bool on);

    std::function<void(bool)> set_;
    bool on_ = false;
};

/// Gives `view` a live preview that restarts whenever the observable value of `restartOn()` changes.
template <std::invocable Key>
void zvLivePreview(QWidget* view, Key restartOn, std::function<void(bool)> set) {
    auto* preview = new ZVLivePreview(view, std::move(set));
    observeChange(preview, std::move(restartOn), [preview](const auto&) { preview->restart(); });
}

} // namespace zv
