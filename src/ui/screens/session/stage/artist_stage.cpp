#include "ui/screens/session/stage/artist_stage.h"

#include "session/model/session_model.h"
#include "ui/kit/chrome/stage.h"
#include "ui/kit/controls/buttons.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/meters/redraw.h"
#include "ui/screens/session/stage/framed_video.h"
#include "ui/screens/session/stage/invite_bar.h"
#include "ui/screens/session/stage/placeholders.h"
#include "ui/screens/session/stage/self_pip.h"
#include "ui/screens/session/stage/share_face_circle.h"
#include "ui/screens/session/stage/sound_drawer.h"
#include "ui/screens/session/stage/stage_frame.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/view_slot.h"

#include <QGraphicsBlurEffect>
#include <QPainter>

namespace zv {
namespace {

using ArtistLayout::plateGap;
using ArtistLayout::plateInset;

constexpr double kDrawerSeconds = 0.2;
constexpr double kDimSeconds = 0.4;
constexpr double kDimBlur = 4;
constexpr double kDimVeil = 0.2;
constexpr int kShortBelow = 480;
constexpr int kNoticeWidth = 640;

/// A notice of the column at its whole width `room`.
QSize noticeSize(const QWidget* notice, int room) {
    return {room, notice->hasHeightForWidth() ? notice->heightForWidth(room) : sizeWithin(notice, room).height()};
}

/// An effect draws the whole picture off screen at every frame, so it exists only while it shows. A content that
/// still fades in, through an effect of its own, is drawn whole first: inside the blur its fade would draw nothing.
void setBlur(ViewSlot* slot, double radius) {
    if (radius <= 0) return slot->setGraphicsEffect(nullptr);
    if (!slot->graphicsEffect()) {
        slot->settle();
        slot->setGraphicsEffect(new QGraphicsBlurEffect);
    }
    static_cast<QGraphicsBlurEffect*>(slot->graphicsEffect())->setBlurRadius(radius);
}

/// A warning bar is nearly clear, and over a bright picture would be hard to read.
QWidget* onDarkGround(QWidget* bar) {
    auto* ground = new Panel(zv::Plate{ZVRadius::tile, ArtistInk::plate.opacity(0.78)}, column({}, {bar}));
    ground->setKeepsPainting(true);
    return ground;
}

QWidget* makeReattachButton(const StageContext& context) {
    const LiveText title = context.t.live(K::video_return);
    auto* button = new Button(
        zv::Plate{ZVRadius::capsule, ZVColor::field, ZVColor::stroke},
        row({.spacing = 6, .padding = pad(16, 0)}, {new SymbolView("pip.enter", ZVFont::body), new Label(title)}),
        [video = context.video] { callHost(video().value_or(PerformerVideoViews{}).reattach); });
    button->followName(title);
    return shownWhen([video = context.video] { return video() && video()->reattach; },
                     sized(-1, ZVSize::capsule, button));
}

} // namespace

ArtistStage::ArtistStage(SessionModel& model, const SessionTexts& t, MeterHub& hub, ArtistViewState& view,
                         const PerformerEnvironment& environment, QWidget* parent)
    : View(parent),
      context_{model, t, view, environment.performerVideo},
      hub_(hub),
      area_(new View),
      drawerOpen_(this, model.soundOpen, kDrawerSeconds),
      platesAside_(this, model.soundOpen, ArtistLayout::plateMove),
      dimmed_(this, [this] { return bigDimmed(context_.model, context_.video(), context_.view); }, kDimSeconds) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setClipsDecorations(area_);
    placeOver(this, area_);
    placeOver(this, new StageFrame([&model] { return model.isRecording(); }));

    addContent();
    addDetachButton();
    addProducerTag();
    addPlateColumn(environment);
    addBigTag();
    addTiles(environment.artistPipHover);
    addLostCard();
    addDrawer();
}

void ArtistStage::paint(QPainter& painter) {
    painter.fillRect(rect(), ArtistInk::stage.color());
}

void ArtistStage::resizeEvent(QResizeEvent*) {
    isShort_ = height() < kShortBelow;
}

int ArtistStage::freeEdge() const {
    return qRound(ArtistLayout::drawerEdge * drawerOpen_());
}

void ArtistStage::addContent() {
    const auto current = [this] {
        ZVRedraw::hit("stage");
        return content(context_.model, context_.video(), context_.view);
    };
    ViewSlot* slot =
        switched(current, [this](Content shown) { return makeContent(shown); }, ArtistLayout::swapDuration);
    slot->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setEnvironment(slot, &Environment::zvVideoCornerRadius, ArtistLayout::stageRadius);
    observe(slot, [this, slot] { setBlur(slot, kDimBlur * dimmed_()); });
    placeOver(area_, slot);

    auto* shade = new Canvas({}, [this](QPainter& painter, const QRectF& bounds) {
        if (dimmed_() > 0) painter.fillRect(bounds, ZVColor::black.opacity(kDimVeil * dimmed_()).color());
        paintStageShade(painter, bounds);
    });
    shade->setAttribute(Qt::WA_TransparentForMouseEvents);
    shade->setKeepsPainting(true);
    shade->follow([this] { return dimmed_(); });
    placeOver(area_, shade);
}

QWidget* ArtistStage::makeContent(Content content) {
    SessionModel& model = context_.model;
    const SessionTexts& t = context_.t;
    const PerformerVideoViews views = context_.video().value_or(PerformerVideoViews{});
    switch (content) {
    case Content::waiting: return makeWaiting();
    case Content::project: return new ProjectStub(t);
    case Content::selfBig: return new SelfBig(model, t, context_.video);
    case Content::detached:
        return new CameraOffContent(model, hub_, t.live(K::video_detached), makeReattachButton(context_));
    case Content::dropping:
        return box(layers({videoSlot(orElse(views.dropBackdrop, orElse(views.backdrop, views.remote))),
                           new Panel(zv::Plate{.fill = ZVColor::scrim},
                                     layers({makeDropOverlay(ZVDropOverlay::Placement::centred)}))}));
    case Content::share: return videoSlot(views.remote);
    case Content::video:
        return new FramedVideo(views.remote, views.backdrop, [&model] { return model.remoteAspect(); });
    case Content::cameraOff: break;
    }
    const auto words = [&model, t, video = context_.video] {
        return model.reconnecting() ? std::nullopt : caption(model, t, video().has_value());
    };
    // The lost card takes the middle of the stage alone: the avatar would show through its ground.
    return shownWhen([&model] { return model.centerCard() != CenterCard::lost(); },
                     new CameraOffContent(model, hub_, words, makeDropOverlay(ZVDropOverlay::Placement::underneath),
                                          ZVDropOverlay::hang));
}

QWidget* ArtistStage::makeWaiting() {
    SessionModel& model = context_.model;
    auto* card = new WaitingContent(model, [&model] { return model.connection(); }, context_.t);
    auto* background = new ZVStageBackground;
    placeIn(background, shownWhen([&model] { return model.centerCard().has_value(); }, card), [card](QSize stage) {
        // Centred over the whole stage, as the picture it stands for: an open drawer lies over it as it
        // lies over the picture, where a card squeezed beside a narrow stage's drawer broke its words.
        const int height = card->heightForWidth(stage.width());
        return QRect(0, (stage.height() - height) / 2, stage.width(), height);
    });
    background->setAccessibility({});
    return background;
}

QWidget* ArtistStage::makeDropOverlay(ZVDropOverlay::Placement placement) {
    SessionModel& model = context_.model;
    return shownWhen([&model] { return model.reconnecting() && !model.centerCard(); },
                     new ArtistDropOverlay(model, context_.t, placement));
}

void ArtistStage::addDetachButton() {
    const auto offered = [this] {
        const Video video = context_.video();
        return stageShowsPerson(context_.model) && context_.model.remoteVideo() != RemoteVideo::off && video &&
               video->detach && !video->detached;
    };
    auto* button = new ZVIconButton(LiveText("pip.exit"), context_.t.live(K::video_detach), ZVIconButton::Size::regular,
                                    [this] { callHost(context_.video().value_or(PerformerVideoViews{}).detach); });
    detachButton_ = button;
    detachOffered_ = offered;
    placeIn(area_, shownWhen(offered, button), [this](QSize stage) { return buttonFrame(stage); });
}

QRect ArtistStage::buttonFrame(QSize stage) const {
    const QSize size = sizeWithin(detachButton_, stage.width());
    return {{stage.width() - plateInset - size.width(), plateInset}, size};
}

std::optional<QRect> ArtistStage::detachFrame(QSize stage) const {
    if (!detachButton_ || !detachOffered_()) return std::nullopt;
    return buttonFrame(stage);
}

QRect ArtistStage::plateFrame(QSize stage, QSize size) const {
    const int edge = qRound(ArtistLayout::drawerEdge * platesAside_());
    QRect frame({(edge + stage.width() - size.width()) / 2, plateInset}, size);
    const std::optional<QRect> button = detachFrame(stage);
    if (!button) return frame;
    const int buttonLeft = button->x();
    if (frame.right() + plateGap < buttonLeft) return frame;
    if (const int left = buttonLeft - plateGap - size.width(); left >= edge + plateInset) {
        frame.moveLeft(left);
    } else {
        frame.moveTop(plateInset + button->height() + plateGap);
        // There a self view in a top corner lies over it.
        if (const std::optional<QRect> self = selfViewFrame(stage); self && frame.intersects(*self))
            frame.moveTop(self->bottom() + 1 + plateGap);
    }
    return frame;
}

std::optional<QRect> ArtistStage::selfViewFrame(QSize stage) const {
    if (!context_.selfViewOnStage()) return std::nullopt;
    if (context_.selfPictureShown()) {
        if (!selfPicture_) return std::nullopt;
        return selfPicture_->restingPlace(stage);
    }
    if (!selfPill_) return std::nullopt;
    return pillFrame(stage);
}

QRect ArtistStage::pillFrame(QSize stage) const {
    const QSize size = sizeWithin(selfPill_, stage.width());
    return {ArtistLayout::pipOrigin(context_.view.corner(), size, stage, context_.model.soundOpen()), size};
}

void ArtistStage::addProducerTag() {
    constexpr int kRoomForPlate = 80;
    constexpr int kGap = 8;
    auto* tag = new ProducerTag(context_.model, context_.t);
    shownWhen([this] { return context_.model.stage() != StageContent::waiting; }, tag);
    placeIn(area_, tag, [this, tag](QSize stage) {
        const int left = freeEdge() + plateInset;
        const int right = context_.model.soundOpen() ? stage.width() - plateInset : stage.width() / 2 - kRoomForPlate;
        // Between the drawer and the notepad there may be no room for the tag beside the column; it then goes under
        // what it would meet there, so that the producer's name stays in sight.
        const bool hasPlate = topPlate(context_.model, context_.t) && plate_;
        const auto placed = [&](int width) {
            QRect frame({left, plateInset}, sizeWithin(tag, std::max(0, width)));
            for (const auto& [view, shown] : column_) {
                if (view == plate_ ? !hasPlate : !shown()) continue;
                // The plate's least size, which its column gives it, is taller than the text that it asks room for.
                const QRect item =
                    view == plate_ ? plateFrame(stage, sizeWithin(plate_, QWIDGETSIZE_MAX)) : columnFrame(stage, view);
                if (frame.right() >= item.left() && frame.top() <= item.bottom())
                    frame.moveTop(std::max(frame.top(), item.bottom() + 1 + kGap));
            }
            return frame;
        };
        const QRect frame = placed(right - left);
        // Beside the drawer a long name would reach under the video-window button, which stays in its corner.
        const std::optional<QRect> button = detachFrame(stage);
        if (!button || !frame.intersects(*button)) return frame;
        return placed(std::min(right, button->left() - kGap) - left);
    });
}

QRect ArtistStage::columnFrame(QSize stage, const QWidget* view) const {
    constexpr int kSpacing = 8;
    const int edge = qRound(ArtistLayout::drawerEdge * platesAside_());
    const int room = std::clamp(stage.width() - edge - 2 * plateInset, 0, kNoticeWidth);
    if (view == plate_) return plateFrame(stage, sizeWithin(view, view->hasHeightForWidth() ? room : QWIDGETSIZE_MAX));
    // A notice spans the column, so that none slides sideways as its content comes and goes: the invitation's
    // Switch stays under the pointer when "After this take" leaves.
    const QSize size = noticeSize(view, room);
    int top = plateInset;
    for (const auto& [above, shown] : column_) {
        if (above == view) break;
        // The notices keep the plate's place whether or not it shows, and whatever it says (the widest plate goes
        // under the video-window button on a narrow stage), so that one does not jump from under the pointer when
        // a take begins or ends, and a click meant for its button lands on it.
        if (above == plate_) {
            const QSize plate = sizeWithin(above, QWIDGETSIZE_MAX);
            const int bottom = std::max(plateFrame(stage, plate).bottom(),
                                        plateFrame(stage, {std::max(plate.width(), room), plate.height()}).bottom());
            top = bottom + 1 + kSpacing;
        } else if (shown()) {
            top += noticeSize(above, room).height() + kSpacing;
        }
    }
    return QRect({(edge + stage.width() - size.width()) / 2, top}, size);
}

void ArtistStage::addPlateColumn(const PerformerEnvironment& environment) {
    const auto current = [this] { return topPlate(context_.model, context_.t); };
    const auto banner = environment.audioBanner;
    const auto offer = environment.inviteOffer;
    const auto refusal = environment.linkRefusal;

    plate_ = new StagePlate([current] { return current().value_or(Plate{}); });

    // Each is placed by itself: a column would take the clicks that are meant for what lies beside them.
    column_ = {
        {plate_, [current] { return current().has_value(); }},
        {onDarkGround(new ZVWarnBar([banner] { return banner().value_or(QString()); })),
         [banner] { return banner().has_value(); }},
        {onDarkGround(new InviteBar(offer, context_.t)), [offer] { return offer().has_value(); }},
        {onDarkGround(new RefusedLinkBar(refusal, context_.t)), [refusal] { return refusal().has_value(); }},
    };
    for (const auto& [view, shown] : column_) {
        placeIn(area_, shownWhen(shown, view), [this, view](QSize stage) { return columnFrame(stage, view); });
    }
}

void ArtistStage::addBigTag() {
    constexpr int kHeight = 26;
    auto* tag = new Panel(zv::Plate{kCapsule, ArtistInk::plate.opacity(0.62)},
                          row({.padding = pad(10, 0)}, {new Label(context_.t.live(K::you))}));
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    tag->setKeepsPainting(true);
    placeIn(area_, shownWhen([this] { return context_.swapped(); }, tag), [this, tag](QSize stage) {
        const int width = tag->sizeHint().width();
        const bool givesWay = context_.view.corner() == StageCorner::bottomLeft;
        const int left = givesWay ? stage.width() - plateInset - width : freeEdge() + plateInset;
        return QRect(left, stage.height() - plateInset - kHeight, width, kHeight);
    });
}

void ArtistStage::addTiles(bool forceHover) {
    (new ShareFaceCircle(context_))->floatOn(area_);
    auto* picture = new SelfPip(context_, forceHover, [this](QSize stage) { return detachFrame(stage); });
    shownWhen([this] { return context_.selfViewOnStage() && context_.selfPictureShown(); }, picture)->floatOn(area_);
    selfPicture_ = picture;

    auto* pill = new SelfPipPill(context_);
    shownWhen([this] { return context_.selfViewOnStage() && !context_.selfPictureShown(); }, pill);
    selfPill_ = pill;
    placeIn(area_, pill, [this](QSize stage) { return pillFrame(stage); });
}

void ArtistStage::addLostCard() {
    const SessionModel& model = context_.model;
    const auto rateLine = [&model, t = context_.t] { return WaitingCard::rateLine(model.cardRate(), t); };
    auto* card = new WaitingCard(Connection::connectingLong, context_.t, true, rateLine);
    shownWhen([&model] { return model.centerCard() == CenterCard::lost(); }, card);
    placeIn(area_, card, [this, card](QSize stage) {
        const QSize size = sizeWithin(card, stage.width() - freeEdge());
        return QRect({(freeEdge() + stage.width() - size.width()) / 2, (stage.height() - size.height()) / 2}, size);
    });
}

void ArtistStage::addDrawer() {
    const auto make = [this](bool present) {
        return present ? new SoundDrawer(context_.model, context_.t, hub_, isShort_, &context_.view) : nullptr;
    };
    QWidget* drawer = switched([this] { return context_.model.soundOpen() || drawerOpen_() > 0; }, make);
    drawer->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    observe(drawer, [this, drawer] { setViewOpacity(drawer, drawerOpen_() > 0 ? drawerOpen_() : 1); });
    placeIn(area_, drawer, [this](QSize stage) {
        constexpr int kInset = ArtistLayout::drawerInset;
        return QRect(freeEdge() - ArtistLayout::drawerWidth, kInset, ArtistLayout::drawerWidth,
                     std::max(stage.height() - 2 * kInset, 0));
    });
}

} // namespace zv
