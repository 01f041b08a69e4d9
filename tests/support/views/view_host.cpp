#include "support/views/view_host.h"

#include "ui/kit/design/dark_style.h"
#include "ui/kit/design/layout.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::test {
namespace {

/// Every test program that shows views dresses them as the application does.
struct DarkStyleSetUp : testing::Environment {
    void SetUp() override { applyDarkStyle(); }
};
[[maybe_unused]] const auto* const darkStyleSetUp = testing::AddGlobalTestEnvironment(new DarkStyleSetUp);

} // namespace

void settleViews() {
    // A layout request climbs one level of nesting in each pass.
    constexpr int kPasses = 8;
    for (int pass = 0; pass < kPasses; ++pass) {
        settle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ViewHost::ViewHost(QWidget* content, std::optional<QSize> size) {
    setLayout(layers({content}, pad(kMargin)));
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    show();
    activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(this));
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    settleViews();

    QSize wanted = sizeHint();
    if (hasHeightForWidth()) wanted.setHeight(heightForWidth(wanted.width()));
    resizeContent(size.value_or(wanted.shrunkBy(pad(kMargin))));
}

void ViewHost::resizeContent(QSize size) {
    resize(size.grownBy(pad(kMargin)));
    settleViews();
}

QImage ViewHost::picture(int scale) {
    settleViews();
    QImage image(size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    render(&image);
    return image;
}

std::uint32_t ViewHost::colorAt(const QWidget* widget, QPoint point) {
    const QImage image = picture();
    return image.pixel(widget->mapTo(this, point)) & 0xFFFFFF;
}

void ViewHost::paint(QPainter& painter) {
    fillShape(painter, {bounds()}, ZVColor::bg);
}

QWidget* findNamed(const QWidget* root, const QString& name) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->accessibleName() == name) return widget;
    }
    return nullptr;
}

} // namespace zv::test
