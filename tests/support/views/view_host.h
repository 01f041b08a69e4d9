#pragma once

#include "support/qt/spin.h"
#include "ui/kit/design/view.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace zv::test {

/// Runs pending observers, layouts and deferred deletions until the widgets are at rest.
void settleViews();

/// A dark, active window that shows and owns one view, with a margin for what the view draws around itself.
class ViewHost : public View {
public:
    static constexpr int kMargin = 24;

    /// Without a `size`, the view gets the size that it asks for.
    explicit ViewHost(QWidget* content, std::optional<QSize> size = {});

    void resizeContent(QSize size);
    /// The window at `scale` pixels a point.
    [[nodiscard]] QImage picture(int scale = 1);
    /// What the window shows at `point` of `widget`, as 0xRRGGBB.
    [[nodiscard]] std::uint32_t colorAt(const QWidget* widget, QPoint point);

protected:
    void paint(QPainter& painter) override;
};

/// The first widget below `root` with that accessible name, or null.
[[nodiscard]] QWidget* findNamed(const QWidget* root, const QString& name);

} // namespace zv::test
