#include "ui/screens/session/stage/artist_avatar.h"

#include "ui/kit/design/paint.h"
#include "ui/screens/session/artist_layout.h"

#include <QPainter>

namespace zv {
namespace {

constexpr int kPlateSide = 150;
constexpr double kRingScale = 15.0 / 13;
/// The ring's outer halo, enlarged, is 231 points across. A widget's painting is clipped to its frame, so the frame
/// is as large as the halo rather than the 220 points that would leave its edge cut off.
constexpr int kRingedSide = 232;
constexpr Font kInitialFont{56, QFont::Light};

} // namespace

ArtistAvatar::ArtistAvatar(LiveText initial, ZVVoiceLevel* voice, QWidget* parent)
    : ZVVoiceRingLayerView(voice, parent), initial_(std::move(initial)), ringed_(voice != nullptr) {
    const int side = ringed_ ? kRingedSide : kPlateSide;
    setFixedSize(side, side);
    setAccessibility({.hidden = true});
    follow(initial_);
}

void ArtistAvatar::paint(QPainter& painter) {
    const QPointF center = bounds().center();
    if (ringed_) {
        painter.save();
        painter.translate(center);
        painter.scale(kRingScale, kRingScale);
        painter.translate(-center);
        ZVVoiceRingLayerView::paint(painter);
        painter.restore();
    }
    const QRectF plate = centeredRect(center, {kPlateSide, kPlateSide});
    paintPlate(painter, plate, {kCapsule, ArtistInk::avatar, ZVVantrell::lineStrong});
    paintText(painter, plate, initial_(), kInitialFont, ArtistInk::initial);
}

} // namespace zv
