#include "ui/kit/chrome/stage.h"

#include "ui/kit/design/label.h"

#include <QRadialGradient>

#include <algorithm>

namespace zv {

void paintStageBackground(QPainter& painter, const Shape& shape) {
    const QRectF& area = shape.rect;
    QRadialGradient glow(QPointF(), 1);
    glow.setStops({{0, ZVPalette::stageCenter}, {0.55, ZVPalette::stageMid}, {1, ZVPalette::stageEdge}});
    QBrush brush(glow);
    brush.setTransform(QTransform::fromTranslate(area.center().x(), area.top() + 0.4 * area.height())
                           .scale(std::max(1.2 * area.width(), 1.0), std::max(0.9 * area.height(), 1.0)));
    painter.fillPath(shape.path(), brush);
}

ZVStageBackground::ZVStageBackground(double radius, QWidget* parent)
    : Canvas(
          {}, [radius](QPainter& painter, const QRectF& bounds) { paintStageBackground(painter, {bounds, radius}); },
          parent) {}

ZVStage::ZVStage(Live<ZVStageModel> model, const Sources& sources, QWidget* parent) : View(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setEnvironment(this, &Environment::zvVideoCornerRadius, ZVRadius::card);
    observe(this, [this, model = std::move(model)] { model_ = model(); });

    const auto showRecording = [this](bool recording) {
        setOverflow(recording ? shadowReach(ZVShadow::recGlow) : 0);
        redraw();
    };
    showRecording(model_.peek().isRecording);
    observeChange(this, [this] { return model_->isRecording; }, showRecording);

    QLayout* corners =
        column({.padding = pad(ZVSpace::l)}, {makeTopRow(), stretch(), makeBottomRow(sources.selfVideo)});
    setLayout(layers({aligned(makePerson(sources), Qt::AlignCenter), sources.video, corners, makeFrame()}));
}

QWidget* ZVStage::makePerson(const Sources& sources) {
    auto* avatar = new ZVAvatar([this] { return model_->initial; }, sources.voice, sources.level);
    auto* caption = new Label([this] { return model_->caption.value_or(QString()); }, ZVFont::body, ZVColor::textDim);
    QWidget* person = box(column({.spacing = 14, .align = Qt::AlignHCenter},
                                 {avatar, shownWhen([this] { return model_->caption.has_value(); }, caption)}));
    standInFor(sources.video, person);
    return person;
}

QWidget* ZVStage::makeCornerPill(std::optional<ZVPill::Content> ZVStageModel::* corner) {
    auto* pill = new ZVPill([this, corner] { return (model_().*corner).value_or(ZVPill::Content{}); });
    return shownWhen([this, corner] { return (model_().*corner).has_value(); }, pill);
}

QLayout* ZVStage::makeTopRow() {
    using Kind = ZVStageTop::Kind;
    const auto top = [this] { return model_->top.value_or(ZVStageTop{Kind::pill, {}}); };
    auto* plate = new ZVRecordPlate([top] { return top().text; });
    auto* pill = new ZVPill([top] { return ZVPill::Content{top().text, top().lead}; });
    shownWhen([this, top] { return top().kind == Kind::recording && model_->isRecording; }, plate);
    shownWhen([this, top] { return top().kind == Kind::pill && model_->top; }, pill);

    // The two sides share the free width, so the middle stays centred until the left pill outgrows its half.
    QWidget* corner = makeCornerPill(&ZVStageModel::topLeading);
    for (QWidget* piece : std::initializer_list<QWidget*>{corner, plate, pill})
        piece->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return row({.spacing = ZVSpace::m}, {grow(box(row({.align = Qt::AlignTop}, {corner, stretch()}))),
                                         aligned(plate, Qt::AlignTop), aligned(pill, Qt::AlignTop), grow(new View)});
}

QLayout* ZVStage::makeBottomRow(QWidget* selfVideo) {
    auto* tile = new ZVSelfTile([this] { return model_->selfTile.value_or(ZVSelfTile::Content{}); }, selfVideo);
    return row({.spacing = ZVSpace::s, .align = Qt::AlignBottom},
               {makeCornerPill(&ZVStageModel::bottomLeading), stretch(),
                shownWhen([this] { return model_->selfTile.has_value(); }, tile)});
}

QWidget* ZVStage::makeFrame() {
    auto* frame = new Panel([this] {
        if (model_->isRecording)
            return Plate{.radius = ZVRadius::card, .border = ZVColor::red, .borderWidth = ZVSize::recBorder};
        return Plate{.radius = ZVRadius::card, .border = ZVColor::stroke};
    });
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setAccessibility({.hidden = true});
    return frame;
}

void ZVStage::paint(QPainter& painter) {
    const Shape shape{bounds(), ZVRadius::card};
    if (model_.peek().isRecording) {
        paintShadow(painter, shape, ZVShadow::recGlow);
        strokeBorder(painter, shape.inset(-1.5), ZVPalette::red.opacity(0.25));
    }
    paintStageBackground(painter, shape);
}

} // namespace zv
