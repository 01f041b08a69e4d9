#include "ui/kit/chrome/avatar.h"

#include "ui/kit/controls/cards.h"
#include "ui/kit/design/label.h"
#include "ui/kit/meters/layer_batch.h"

#include <cmath>

namespace zv {
namespace {

class StandIn : public QObject {
public:
    StandIn(QWidget* video, QWidget* standIn) : QObject(standIn), standIn_(standIn) {
        video->installEventFilter(this);
        setShown(standIn, video->isHidden() && video->testAttribute(Qt::WA_WState_ExplicitShowHide));
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent) setShown(standIn_, false);
        if (event->type() == QEvent::HideToParent) setShown(standIn_, true);
        return false;
    }

private:
    QWidget* standIn_;
};

} // namespace

void standInFor(QWidget* video, QWidget* standIn) {
    if (video) new StandIn(video, standIn);
}

ZVVoiceRing::ZVVoiceRing(Live<double> level, QWidget* parent)
    : Canvas(
          {ZVVoiceRingGeometry::box, ZVVoiceRingGeometry::box},
          [level](QPainter& painter, const QRectF& bounds) {
              ++ZVMeterStats::draws;
              paintVoiceRing(painter, bounds.center(), level());
          },
          parent) {
    follow(level);
}

ZVAvatar::ZVAvatar(LiveText initial, ZVVoiceLevel* voice, Live<double> level, QWidget* parent)
    : ZVLayerHostView(parent), initial_(std::move(initial)), level_(std::move(level)) {
    setFixedSize(ZVSize::avatarRing, ZVSize::avatarRing);
    setOverflow((ZVVoiceRingGeometry::box - ZVSize::avatarRing) / 2);
    setAccessibility({.hidden = true});
    followSource(*this, voice_, voice);
    follow(initial_, level_);
}

void ZVAvatar::liveChanged() {
    constexpr double kSmallestChange = 0.005;
    const double level = voice_ ? voice_->level() : 0;
    if (std::abs(level - voiceLevel_) < kSmallestChange) return;
    voiceLevel_ = level;
    damage(rect());
    redraw();
}

void ZVAvatar::paint(QPainter& painter) {
    const Shape plate = Shape::circle(bounds().center(), ZVSize::avatar);
    paintVoiceRing(painter, bounds().center(), voice_ ? voiceLevel_ : level_());
    fillShape(painter, plate, ZVColor::field);
    paintText(painter, plate.rect, initial_(), ZVFont::initial, ZVColor::text);
}

ZVSelfTile::ZVSelfTile(Live<Content> content, QWidget* video, QWidget* parent)
    : Panel(Plate{ZVRadius::tile, ZVColor::field}, nullptr, parent) {
    setFixedSize(ZVSize::selfTile);
    setEnvironment(this, &Environment::zvVideoCornerRadius, ZVRadius::tile);

    auto* initial = new Label([content] { return content().initial; }, ZVFont::initialSmall);
    auto* caption = new ZVPill([content] {
        const Content tile = content();
        return ZVPill::Content{tile.caption, tile.dot ? ZVPill::Lead(*tile.dot) : ZVPill::Lead(), ZVPill::Size::small};
    });
    auto* border = new Panel(Plate{.radius = ZVRadius::tile, .border = ZVColor::strokeTile});
    border->setAttribute(Qt::WA_TransparentForMouseEvents);
    standInFor(video, initial);
    setLayout(layers({initial->aligned(Qt::AlignHCenter), video,
                      aligned(row({.padding = pad(8)}, {caption}), Qt::AlignLeft | Qt::AlignBottom), border}));
}

} // namespace zv
