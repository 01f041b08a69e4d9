#pragma once

#include "session/model/vocabulary/performer_video_views.h"
#include "ui/kit/design/view.h"

#include <QPointer>
#include <QVariantAnimation>

namespace zv {

/// A place for one view at a time, for content that is exchanged rather than updated. Hidden while empty.
class ViewSlot : public View {
public:
    explicit ViewSlot(QWidget* parent = nullptr);

    /// Deletes what it held, after `content` has faded in over it. Under an effect it does not fade.
    void hold(QWidget* content, double fadeSeconds = 0);
    /// Ends a fade at once, before an effect is laid over the slot.
    void settle();

private:
    QPointer<QWidget> content_;
    QPointer<QWidget> leaving_;
    QPointer<QVariantAnimation> fade_;
};

/// A slot that holds `make(key())`, made anew only when the key changes. `make` may return null.
template <std::invocable Key, typename Make>
[[nodiscard]] ViewSlot* switched(Key key, Make make, double fadeSeconds = 0) {
    auto* slot = new ViewSlot;
    untracked([&] { slot->hold(make(key())); });
    observeChange(slot, key, [slot, make, fadeSeconds](const auto& value) { slot->hold(make(value), fadeSeconds); });
    return slot;
}

/// A slot that holds what `make` gives, made anew when the observable state that `make` read changes.
[[nodiscard]] ViewSlot* videoSlot(ViewFactory make);

/// `preferred`, unless it is empty.
[[nodiscard]] inline const ViewFactory& orElse(const ViewFactory& preferred, const ViewFactory& fallback) {
    return preferred ? preferred : fallback;
}

} // namespace zv
