#pragma once

#include "ui/kit/design/environment.h"
#include "ui/kit/design/kept_layer.h"
#include "ui/kit/design/live.h"
#include "ui/kit/design/overlay.h"
#include "ui/kit/design/paint.h"

#include <QAccessible>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv {

/// What a view is to assistive technologies, besides its accessible name.
struct Accessibility {
    /// A value that can be read and adjusted like a slider's.
    struct Range {
        double minimum = 0;
        double maximum = 1;
        double step = 0.01;
        double value = 0;
        std::function<void(double)> set;
    };

    QAccessible::Role role = QAccessible::Grouping;
    QString value = {};
    bool selected = false;
    std::optional<bool> checked = {};
    std::optional<Range> range = {};
    Action press = {};
    bool hidesChildren = false;
    bool hidden = false;                         ///< Decorative: left out of the tree.
    std::map<QString, Action> namedActions = {}; ///< Besides `press`.
};

/// The base of every painted widget. It follows its model and its environment, may paint beyond its
/// bounds, draws the focus ring and describes itself to assistive technologies.
class View : public QWidget {
    Q_OBJECT

public:
    explicit View(QWidget* parent = nullptr);

    [[nodiscard]] Environment environment() const { return environmentOf(this); }
    [[nodiscard]] QRectF bounds() const { return rect(); }

    /// Like `update`, but also repaints what lies beyond the bounds.
    void redraw();

    /// Lets `paint` draw up to `reach` points beyond the bounds.
    void setOverflow(int reach);
    /// The opacity of what `paint` draws while the view is disabled.
    void setDisabledOpacity(double opacity);
    /// Keeps what `paint` draws and, until `redraw` or a change of size, palette or style, only copies the part that
    /// it covers: for a view over video, which the video's frames repaint many times a second. So `paint` must read
    /// nothing that changes without a `redraw`, which `follow` and `redraw` give.
    void setKeepsPainting(bool keeps);

    /// Keeps the accessible name, or the tooltip, equal to `text`.
    void followName(LiveText text);
    void followHelp(LiveText text);

    /// Rings the view while `control`, one of its own, has the keyboard, as a focus proxy would, without making the
    /// view a stop of Tab's of its own: for a view that holds the control that takes the keyboard.
    void ringWhileFocused(QWidget* control);

    /// Gives a plain view or container another role than a group's.
    void setAccessibility(Accessibility accessibility);
    [[nodiscard]] virtual Accessibility accessibility() { return accessibility_; }

protected:
    /// Draws the view with an antialiasing painter. This one, for a view that draws nothing of its own such as a
    /// container, marks the view so that its paint events begin no painter: an override never calls it.
    virtual void paint(QPainter&);
    /// The outline that the focus ring goes around.
    [[nodiscard]] virtual Shape focusShape() const;
    /// Called before the view first shows and whenever its environment may have changed.
    virtual void environmentChanged();
    /// Whether `paint` draws at full opacity rather than at that of a disabled view.
    [[nodiscard]] virtual bool looksEnabled() const { return isEnabled(); }

    /// Measures and paints the view anew whenever the observable state behind one of `getters` changes.
    template <typename... Getters>
    void follow(const Getters&... getters) {
        observe(this, [this, getters...] {
            (static_cast<void>(getters()), ...);
            refresh();
        });
    }

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void paintFaded(QPainter& painter);
    void paintKept(QPainter& painter, const QRegion& region);
    void updateFocusRing();

    Accessibility accessibility_;
    double disabledOpacity_ = 1;
    int overflowReach_ = 0;
    QSize measured_;
    std::unique_ptr<Decoration> overflow_;
    std::unique_ptr<Decoration> focusRing_;
    /// Once the view has a focus proxy. Owned here rather than by the view's children, so that it goes before the
    /// view is no longer a `View`: the proxy may lose the keyboard while the widget beneath is taken down.
    std::unique_ptr<QObject> proxyWatch_;
    QWidget* ringedControl_ = nullptr; ///< One of its own children, so it lives as long as the view.
    bool keepsPainting_ = false;
    /// Once its `paint` was found to be the one that draws nothing: its paint events, which each repaint of what
    /// lies beneath or above it sends, then begin no painter.
    bool drawsNothing_ = false;
    KeptLayer kept_; ///< What `paint` drew, while `keepsPainting_`.
};

/// The opacity of a disabled control.
inline constexpr double kDisabledOpacity = 0.5;

/// Finds the points of a widget that opaque pictures painted after it cover wholly, so that whatever it paints there
/// is painted over. The video views give it.
using CoverFinder = QRegion (*)(const QWidget& widget);
void setCoverFinder(CoverFinder finder);
/// The points of `widget` that opaque pictures painted after it cover wholly; none without a finder.
[[nodiscard]] QRegion coveredFromAbove(const QWidget& widget);
/// Whether `painter` paints on the image of `widget`'s window, rather than on a picture that it is drawn into (a grab,
/// a render, an effect's pixmap), where what is painted after it need not be painted at all.
[[nodiscard]] bool paintsWindowOf(const QWidget& widget, const QPainter& painter);

/// A view that is nothing but a drawing. Hand `follow` the getters of whatever state the drawing reads.
class Canvas : public View {
public:
    using Paint = std::function<void(QPainter&, const QRectF& bounds)>;

    /// An invalid `size` takes all the space offered.
    Canvas(QSize size, Paint paint, QWidget* parent = nullptr);
    using View::follow;

protected:
    void paint(QPainter& painter) override { paint_(painter, bounds()); }

private:
    Paint paint_;
};

} // namespace zv
