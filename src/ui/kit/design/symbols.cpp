#include "ui/kit/design/symbols.h"

#include "ui/kit/design/symbol_table.h"

#include <QFile>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

constexpr auto kIconFolder = "/usr/share/bootstrap-icons/svg/";
/// Every icon is drawn in a square of this side.
constexpr double kIconBox = 16;
/// A margin around that square, for the outline that gives a symbol its weight.
constexpr double kIconMargin = 0.5;
constexpr QRectF kWholeIcon(0, 0, kIconBox, kIconBox);

void drawIcon(QPainter& painter, const QString& icon, const QRectF& target, double outline) {
    QFile file(kIconFolder + icon + ".svg");
    if (!file.open(QIODevice::ReadOnly)) return qWarning("The icon %s is not installed", qPrintable(file.fileName()));
    const QString ink =
        QString(R"(fill="black" stroke="black" stroke-linejoin="round" stroke-width="%1")").arg(outline);
    QByteArray svg = file.readAll();
    svg.replace(R"(fill="currentColor")", ink.toUtf8());
    QSvgRenderer(svg).render(&painter, target);
}

void erase(QPainter& painter, const QPainterPath& path) {
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(path, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void drawBadge(QPainter& painter, const QString& icon) {
    const Shape badge = Shape::circle({12.25, 12.25}, 7.5);
    erase(painter, badge.inset(-1).path());
    drawIcon(painter, icon, badge.rect, 0);
}

void drawSlash(QPainter& painter, double outline) {
    const QPainterPath slash = polyline({{2, 2}, {14, 14}});
    erase(painter, QPainterPathStroker(QPen(Qt::black, 3.5)).createStroke(slash));
    strokeLine(painter, slash, Qt::black, 1 + outline);
}

void drawSymbol(QPainter& painter, const SymbolEntry& symbol, double outline) {
    const QPointF center = kWholeIcon.center();
    switch (symbol.form) {
    case SymbolForm::circled:
        drawIcon(painter, "circle", kWholeIcon, outline);
        return drawIcon(painter, symbol.icon, centeredRect(center, {9.5, 9.5}), outline + 0.5);
    case SymbolForm::mirrored: painter.setTransform(QTransform(-1, 0, 0, 1, kIconBox, 0), true); break;
    case SymbolForm::hungUp:
        painter.translate(center + QPointF(0, 1.5));
        painter.rotate(135);
        return drawIcon(painter, symbol.icon, centeredRect({}, {13.4, 13.4}), outline);
    default: break;
    }
    drawIcon(painter, symbol.icon, kWholeIcon, outline);
    if (symbol.form == SymbolForm::slashed) drawSlash(painter, outline);
    if (symbol.form == SymbolForm::plusBadge) drawBadge(painter, "plus-circle-fill");
    if (symbol.form == SymbolForm::alertBadge) drawBadge(painter, "exclamation-circle-fill");
}

QPixmap symbolArt(const QString& name, int pixels, const QColor& color, QFont::Weight weight) {
    const QString key = name + QString::asprintf(" symbol %d %x %d", pixels, color.rgba(), weight);
    QPixmap art;
    if (pixels <= 0 || QPixmapCache::find(key, &art)) return art;

    const auto* symbol = std::ranges::find(kSymbolTable, name, &SymbolEntry::name);
    if (symbol == std::end(kSymbolTable)) {
        qWarning("There is no symbol named \"%s\"", qPrintable(name));
        return art;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(fitTransform(QSizeF(1, 1) * (kIconBox + 2 * kIconMargin), image.rect()));
    painter.translate(kIconMargin, kIconMargin);
    // The icons are lighter than Inter's regular weight, so even that gets a thin outline.
    drawSymbol(painter, *symbol, std::max(0.25 + (weight - QFont::Normal) * 0.002, 0.0));
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();

    art = QPixmap::fromImage(image);
    QPixmapCache::insert(key, art);
    return art;
}

} // namespace

int symbolSide(double pointSize) {
    return qRound(pointSize * 1.125);
}

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, double pointSize, const QColor& color,
                 QFont::Weight weight) {
    if (name.isEmpty()) return;
    const double scale = deviceScale(painter);
    const QPixmap art = symbolArt(name, qRound(symbolSide(pointSize) * scale), color, weight);
    QRectF target = centeredRect(rect.center(), QSizeF(art.size()) / scale);
    target.moveTopLeft(QPointF((target.topLeft() * scale).toPoint()) / scale);
    painter.drawPixmap(target, art, art.rect());
}

QIcon symbolIcon(const QString& name, const QColor& color, double pointSize) {
    QIcon icon;
    for (const int scale : {1, 2, 3})
        icon.addPixmap(symbolArt(name, symbolSide(pointSize) * scale, color, QFont::Normal));
    return icon;
}

SymbolView::SymbolView(LiveText name, const Font& font, Live<ZVRGB> color, QWidget* parent)
    : View(parent), name_(std::move(name)), font_(font), color_(std::move(color)) {
    setFixedSize(symbolSide(font.size), symbolSide(font.size));
    setDisabledOpacity(kDisabledOpacity);
    setAccessibility({.hidden = true});
    follow(name_, color_);
}

void SymbolView::paint(QPainter& painter) {
    paintSymbol(painter, bounds(), name_(), font_.size, color_(), font_.weight);
}

} // namespace zv
