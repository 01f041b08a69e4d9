#include "ui/kit/meters/platform.h"

#include "ui/kit/design/font.h"
#include "ui/kit/design/live.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace zv {
namespace {

class ExitFilter : public QObject {
public:
    ExitFilter(QWidget* widget, Action exit) : QObject(widget), exit_(std::move(exit)) {
        widget->installEventFilter(this);
    }

private:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->matches(QKeySequence::Cancel)) return false;

        // Accepting the override keeps a window's Escape shortcut from taking the key first.
        event->accept();
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) callHost(exit_);
        return true;
    }

    Action exit_;
};

} // namespace

double ZVPlatform::textWidth(const QString& text, double size) {
    return QFontMetricsF(Font{size}.qfont()).horizontalAdvance(text);
}

QIcon ZVPlatform::appIcon() {
    return QGuiApplication::windowIcon();
}

std::optional<QByteArray> ZVPlatform::pngData(const QImage& image) {
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return buffer.data();
}

void zvOnExit(QWidget* widget, std::function<void()> exit) {
    new ExitFilter(widget, std::move(exit));
}

} // namespace zv
