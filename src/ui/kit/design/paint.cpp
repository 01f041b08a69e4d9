#include "ui/kit/design/paint.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmapCache>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>

namespace zv {
namespace {

/// From `point` to the edge of `shape`; negative inside.
double signedDistance(const Shape& shape, QPointF point) {
    const double radius = shape.cornerRadius();
    const QPointF offset = point - shape.rect.center();
    const double x = std::abs(offset.x()) - shape.rect.width() / 2 + radius;
    const double y = std::abs(offset.y()) - shape.rect.height() / 2 + radius;
    return std::hypot(std::max(x, 0.0), std::max(y, 0.0)) + std::min(std::max(x, y), 0.0) - radius;
}

/// The glow of a shape of `size`, with a margin of `reach` around it. All measures are in pixels.
QPixmap cachedGlowArt(QSize size, int radius, int reach, double blur, const ZVRGB& color) {
    const QString key = QString::asprintf("glow %d %d %d %d %g %x", size.width(), size.height(), radius, reach, blur,
                                          color.color().rgba());
    QPixmap art;
    if (QPixmapCache::find(key, &art)) return art;

    const Shape shape{QRectF(QPointF(reach, reach), size), static_cast<double>(radius)};
    const auto [red, green, blue] = color.bytes();
    QImage image(size + QSize(2 * reach, 2 * reach), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double distance = signedDistance(shape, {x + 0.5, y + 0.5});
            const double coverage = std::erfc(distance / (blur * std::numbers::sqrt2)) / 2;
            pixels[x] = qRgba(red, green, blue, qRound(coverage * std::min(color.a, 1.0) * 255));
        }
    }
    art = QPixmap::fromImage(image);
    QPixmapCache::insert(key, art);
    return art;
}

/// A glow drawn lately, with what it was made from.
struct RecentGlow {
    QSize size;
    int radius = 0;
    int reach = 0;
    double blur = 0;
    QRgb rgba = 0;
    QPixmap art;
};

/// `cachedGlowArt`, found first among the last eight that it gave, without writing out the key for the cache, which
/// takes longer than the lookup: a view's shadow is drawn with each of its frames. They are compared by what the key
/// holds, the blur to the bit, so each is a picture that the cache gave for the same key. Only the GUI thread may use
/// the cache, and only it paints.
QPixmap glowArt(QSize size, int radius, int reach, double blur, const ZVRGB& color) {
    static std::array<RecentGlow, 8> recent;
    static std::size_t oldest = 0;
    static bool forgottenWithTheApplication = false;
    const QRgb rgba = color.color().rgba();
    for (const RecentGlow& glow : recent) {
        if (!glow.art.isNull() && glow.size == size && glow.radius == radius && glow.reach == reach &&
            glow.blur == blur && glow.rgba == rgba)
            return glow.art;
    }
    QPixmap art = cachedGlowArt(size, radius, reach, blur, color);
    if (!std::exchange(forgottenWithTheApplication, true)) {
        qAddPostRoutine([] {
            recent.fill({});
            forgottenWithTheApplication = false;
        });
    }
    recent[oldest] = {size, radius, reach, blur, rgba, art};
    oldest = (oldest + 1) % recent.size();
    return art;
}

/// Where an axis of `length` pixels is cut so that only its middle pixel stretches, by `extra` pixels.
std::array<int, 4> cuts(int length, int extra) {
    return {0, length / 2, length / 2 + 1 + extra, length + extra};
}

/// Draws `art` at `size` by stretching its middle row and column.
void drawStretched(QPainter& painter, const QPixmap& art, QSize size) {
    const auto cell = [](const auto& xs, const auto& ys, std::size_t column, std::size_t line) {
        return QRect(xs[column], ys[line], xs[column + 1] - xs[column], ys[line + 1] - ys[line]);
    };
    const QSize extra = size - art.size();
    for (std::size_t line = 0; line < 3; ++line) {
        for (std::size_t column = 0; column < 3; ++column) {
            painter.drawPixmap(cell(cuts(art.width(), extra.width()), cuts(art.height(), extra.height()), column, line),
                               art, cell(cuts(art.width(), 0), cuts(art.height(), 0), column, line));
        }
    }
}

/// A line of text as it is fitted into a width: shrunk, then shortened.
struct FittedLine {
    QString line;
    double advance;
    double scale;
    /// The line as it was shaped when it was last drawn, in the painter's direction then.
    std::shared_ptr<QTextLayout> shaped = {};
    Qt::LayoutDirection shapedDirection = Qt::LeftToRight;
};

struct FittingKey {
    QString text;
    QFont face;
    double width;
    double minimumScale;
    Qt::TextElideMode elide;

    bool operator==(const FittingKey&) const = default;
};

size_t qHash(const FittingKey& key, size_t seed) {
    return qHashMulti(seed, key.text, key.face, key.width, key.minimumScale, static_cast<int>(key.elide));
}

FittedLine fitLine(const QString& text, const QFont& face, double width, double minimumScale, Qt::TextElideMode elide) {
    const QFontMetricsF metrics(face);
    QString line = QString(text).replace('\n', ' ');
    const double natural = metrics.horizontalAdvance(line);
    const double scale = natural > width ? std::max(width / natural, minimumScale) : 1;
    constexpr double kRoundingSlack = 0.01;
    double advance = natural;
    if (natural * scale > width + kRoundingSlack) {
        line = metrics.elidedText(line, elide, width / scale);
        advance = metrics.horizontalAdvance(line);
    }
    return {line, advance, scale};
}

/// Counts the changes to the fonts that Qt knows. A kept shaping holds the font engines that it was made with, and
/// with them every glyph that they drew, which outlive such a change otherwise.
unsigned fontsSeen() {
    static std::atomic<unsigned> changes{0};
    static std::once_flag watching;
    if (qGuiApp) {
        std::call_once(watching, [] {
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged,
                             [] { changes.fetch_add(1, std::memory_order_relaxed); });
        });
    }
    return changes.load(std::memory_order_relaxed);
}

/// Measuring a text shapes it as drawing it does, so what a text, face and width come to is kept: a text over
/// video is drawn again with each frame.
FittedLine& fittedLine(const QString& text, const QFont& face, double width, double minimumScale,
                       Qt::TextElideMode elide) {
    constexpr qsizetype kKeptLines = 256;
    thread_local QHash<FittingKey, FittedLine> kept;
    thread_local unsigned keptFonts = 0;
    if (const unsigned fonts = fontsSeen(); fonts != keptFonts) {
        kept.clear();
        keptFonts = fonts;
    }
    FittingKey key{text, face, width, minimumScale, elide};
    if (const auto found = kept.find(key); found != kept.end()) return *found;
    if (kept.size() >= kKeptLines) kept.clear();
    return *kept.insert(key, fitLine(text, face, width, minimumScale, elide));
}

/// Shapes `line` in `face` as drawing it would, once: in the painter's `direction`, which orders the runs of a
/// text of both directions, from the left edge on, as `drawText` puts it.
std::shared_ptr<QTextLayout> shapedLine(const QString& line, const QFont& face, Qt::LayoutDirection direction) {
    auto layout = std::make_shared<QTextLayout>(line, face);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
}

} // namespace

Shape Shape::circle(QPointF center, double diameter) {
    return {centeredRect(center, {diameter, diameter}), kCapsule};
}

Shape Shape::inset(double distance) const {
    const double corner = radius > 0 ? std::max(cornerRadius() - distance, 0.0) : 0;
    return {rect.adjusted(distance, distance, -distance, -distance), corner};
}

double Shape::cornerRadius() const {
    return std::max(std::min({radius, rect.width() / 2, rect.height() / 2}), 0.0);
}

QPainterPath Shape::path() const {
    QPainterPath outline;
    if (!rect.isEmpty()) outline.addRoundedRect(rect, cornerRadius(), cornerRadius());
    return outline;
}

QRectF centeredRect(QPointF center, QSizeF size) {
    return {center - QPointF(size.width() / 2, size.height() / 2), size};
}

QPainterPath arcPath(QPointF center, double radius, double fromDegrees, double toDegrees) {
    const QRectF circle = centeredRect(center, {2 * radius, 2 * radius});
    QPainterPath path;
    path.arcMoveTo(circle, -fromDegrees); // Qt's angles run the other way.
    path.arcTo(circle, -fromDegrees, fromDegrees - toDegrees);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    return path;
}

QTransform fitTransform(QSizeF box, const QRectF& target) {
    const double scale = std::min(target.width() / box.width(), target.height() / box.height());
    const QPointF origin = centeredRect(target.center(), box * scale).topLeft();
    return {scale, 0, 0, scale, origin.x(), origin.y()};
}

double deviceScale(const QPainter& painter) {
    const QTransform transform = painter.deviceTransform();
    return std::hypot(transform.m11(), transform.m12());
}

void fillShape(QPainter& painter, const Shape& shape, const QColor& color) {
    if (color.alpha() > 0) painter.fillPath(shape.path(), color);
}

void strokeBorder(QPainter& painter, const Shape& shape, const QColor& color, double width) {
    if (color.alpha() == 0) return;
    // Filled as a band: Qt's one-pixel pen leaves ragged corners.
    QPainterPath band = shape.path();
    band.addPath(shape.inset(width).path());
    painter.fillPath(band, color);
}

void strokeLine(QPainter& painter, const QPainterPath& path, const QColor& color, double width, Qt::PenCapStyle cap) {
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
}

void paintPlate(QPainter& painter, const QRectF& rect, const Plate& plate, const std::optional<QRegion>& shadowIn) {
    const Shape shape{rect, plate.radius};
    paintShadow(painter, shape, plate.shadow, shadowIn);
    fillShape(painter, shape, plate.fill);
    strokeBorder(painter, shape, plate.border, plate.borderWidth);
}

int glowReach(double blur) {
    return static_cast<int>(std::ceil(blur * 2.6));
}

int shadowReach(const ZVShadow& shadow) {
    return shadow.color.a > 0 ? glowReach(shadow.blur()) + static_cast<int>(std::ceil(std::abs(shadow.y))) : 0;
}

void paintGlow(QPainter& painter, const Shape& shape, const ZVRGB& color, double blur,
               const std::optional<QRegion>& within) {
    if (color.a <= 0 || shape.rect.isEmpty()) return;
    if (blur <= 0) return fillShape(painter, shape, color);

    const double scale = deviceScale(painter);
    const int reach = glowReach(blur * scale);
    const int radius = qRound(shape.cornerRadius() * scale);
    const QSize size = (shape.rect.size() * scale).toSize();
    // Beyond this size the middle of a glow is even, so one small picture serves a shape that is being resized.
    const int evenFrom = 2 * (radius + reach) + 1;
    const QPixmap art = glowArt(size.boundedTo({evenFrom, evenFrom}), radius, reach, blur * scale, color);

    const auto draw = [&](const QRect* part) {
        painter.save();
        // Within one clip rectangle, the raster engine draws each piece as it would unclipped, only fewer pixels.
        if (part) painter.setClipRect(*part, Qt::IntersectClip);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
        painter.translate(shape.rect.topLeft());
        painter.scale(1 / scale, 1 / scale);
        painter.translate(-reach, -reach);
        drawStretched(painter, art, size + QSize(2 * reach, 2 * reach));
        painter.restore();
    };
    if (!within) return draw(nullptr);
    for (const QRect& part : *within) draw(&part);
}

void paintShadow(QPainter& painter, const Shape& shape, const ZVShadow& shadow, const std::optional<QRegion>& within) {
    paintGlow(painter, {shape.rect.translated(0, shadow.y), shape.radius}, shadow.color, shadow.blur(), within);
}

void paintWithOpacity(QPainter& painter, const QRect& bounds, double opacity,
                      const std::function<void(QPainter&)>& draw) {
    if (opacity >= 1) return draw(painter);
    if (bounds.isEmpty()) return;

    const double scale = deviceScale(painter);
    QImage layer(bounds.size() * scale, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        layerPainter.translate(-bounds.topLeft());
        draw(layerPainter);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(bounds.topLeft(), layer);
    painter.restore();
}

void paintText(QPainter& painter, const QRectF& rect, const QString& text, const Font& font, const QColor& color,
               Qt::Alignment alignment, double minimumScale, Qt::TextElideMode elide) {
    const QFont face = font;
    FittedLine& fitted = fittedLine(text, face, rect.width(), minimumScale, elide);
    const auto& [line, advance, scale, shaped, shapedDirection] = fitted;
    if (line.isEmpty()) return;

    const double spare = rect.width() - advance * scale;
    double x = rect.left();
    if (alignment & Qt::AlignHCenter) x += spare / 2;
    if (alignment & Qt::AlignRight) x += spare;
    // Inter's capitals sit in the middle of its line; a baseline on a whole pixel keeps them crisp.
    constexpr double kCapHeight = 0.727;
    const double pixels = deviceScale(painter);
    const double baseline =
        std::round((rect.center().y() + face.pixelSize() * scale * kCapHeight / 2) * pixels) / pixels;

    painter.save();
    painter.translate(x, baseline);
    painter.scale(scale, scale);
    painter.setFont(face);
    painter.setPen(color);
    // Drawn from the kept shaping, the glyphs are those and where `drawText` would put them: on the baseline.
    if (!shaped || shapedDirection != painter.layoutDirection()) {
        fitted.shaped = shapedLine(line, face, painter.layoutDirection());
        fitted.shapedDirection = painter.layoutDirection();
    }
    const QTextLine glyphs = shaped->lineAt(0);
    glyphs.draw(&painter, QPointF(0, -glyphs.ascent()));
    painter.restore();
}

} // namespace zv
