#include "ui/screens/session/stage/share_face_circle.h"

#include "session/model/session_model.h"
#include "ui/screens/session/stage/artist_stage.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/view_slot.h"

namespace zv {
namespace {

constexpr double kShareOfStage = 0.2;
constexpr int kLeastDiameter = 96;
constexpr int kLargestDiameter = 168;
constexpr int kGapToSelfView = 8;
constexpr double kBorder = 3;
constexpr ZVShadow kShadow{ZVColor::black.opacity(0.5), 20, 6};

} // namespace

ShareFaceCircle::ShareFaceCircle(StageContext context) : FloatingTile(1), context_(std::move(context)) {
    const auto shown = [this] {
        const auto video = context_.video();
        return video && video->face && ArtistStage::faceShown(context_.model, video, context_.view);
    };
    face_ = switched(shown, [this](bool isShown) { return isShown ? videoSlot(context_.video()->face) : nullptr; });
    placeOver(this, face_);
    placeOver(this, new Canvas({}, [](QPainter& painter, const QRectF& bounds) {
                  strokeBorder(painter, {bounds, kCapsule}, ZVVantrell::bg, kBorder);
              }));
    setOverflow(shadowReach(kShadow));
    followName([this] { return context_.model.producerName(); });
    shownWhen(shown, this);
}

QRect ShareFaceCircle::restingFrame(QSize stage) const {
    const int diameter =
        std::clamp(qRound(kShareOfStage * std::min(stage.width(), stage.height())), kLeastDiameter, kLargestDiameter);
    const ArtistViewState& view = context_.view;
    const QSize size(diameter, diameter);
    const QRect frame(ArtistLayout::pipOrigin(view.faceCorner(), size, stage, context_.model.soundOpen()), size);
    if (!context_.selfViewOnStage() || view.corner() != view.faceCorner()) return frame;

    const int clearance =
        (context_.selfPictureShown() ? view.pipSize() : ArtistLayout::pipPill).height() + kGapToSelfView;
    return frame.translated(0, view.faceCorner->top ? clearance : -clearance);
}

void ShareFaceCircle::paint(QPainter& painter) {
    paintPlate(painter, bounds(), {.radius = kCapsule, .fill = ZVVantrell::bg, .shadow = kShadow});
}

void ShareFaceCircle::resizeEvent(QResizeEvent*) {
    // The mask's jagged edge lies under the border.
    face_->setMask(QRegion(rect().marginsRemoved(pad(2)), QRegion::Ellipse));
}

} // namespace zv
