#include "ui/screens/session/stage/self_pip.h"

#include "session/model/session_model.h"
#include "ui/kit/design/icons.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/scribble.h"
#include "ui/kit/design/wait_indicator.h"
#include "ui/screens/session/support/placement.h"
#include "ui/screens/session/support/small_controls.h"
#include "ui/screens/session/support/view_slot.h"

#include <memory>

#include <QEvent>

namespace zv {
namespace {

using Content = SelfPip::Content;

constexpr double kLiftScale = 1.03;
constexpr ZVShadow kShadow{ZVColor::black.opacity(0.5), 28, 10};
constexpr ZVRGB kTagFill = ArtistInk::plate.opacity(0.62);
constexpr ArtistSymbolButton::Look kRoundLook{24, {11, QFont::Bold}, ZVVantrell::text, {kCapsule, kTagFill}};

/// An initial in a circle, clear of the name tag's row, over a caption if there is one.
QWidget* placeholder(const LiveText& initial, const LiveText& caption) {
    auto* view = new Canvas({}, [initial, caption](QPainter& painter, const QRectF& bounds) {
        constexpr double kCircle = 48;
        constexpr double kGap = 4;
        fillShape(painter, {bounds, ArtistLayout::stageRadius}, ZVVantrell::card);
        const double captionHeight = caption().isEmpty() ? 0 : kGap + ZVFont::caption.lineHeight();
        const double room = ArtistLayout::pipOffHeight(bounds.size().toSize());
        const Shape circle = Shape::circle({bounds.center().x(), (room - captionHeight) / 2}, kCircle);
        fillShape(painter, circle, ZVVantrell::field);
        paintText(painter, circle.rect, initial(), Font{22, QFont::Medium}, ZVVantrell::text);
        const QRectF line(0, circle.rect.bottom() + kGap, bounds.width(), ZVFont::caption.lineHeight());
        paintText(painter, line, caption(), ZVFont::caption, ZVVantrell::textDim);
    });
    view->follow(initial, caption);
    return view;
}

QWidget* ownPicture(const StageContext& context, bool live, bool waiting) {
    const auto views = context.video();
    if (live && views) return videoSlot(waiting ? orElse(views->meAlways, views->me) : views->me);
    return placeholder([&model = context.model] { return nameInitial(model.myName()); }, {});
}

QWidget* producerPicture(const StageContext& context, bool live, bool reconnecting) {
    const auto views = context.video();
    const LiveText caption = reconnecting ? LiveText() : context.t.live(K::camera_off);
    QWidget* picture =
        live && views ? videoSlot(reconnecting ? orElse(views->backdrop, views->remote) : views->remote)
                      : placeholder([&model = context.model] { return nameInitial(model.producerName()); }, caption);
    return reconnecting ? box(layers({picture, new ZVWaitIndicator(ControlSize::small)})) : picture;
}

/// Where the name tag lies, and the name as it fits there.
std::pair<QRectF, QString> nameTag(const QRectF& picture, const QString& name) {
    constexpr double kInset = 8;
    constexpr double kLeastRoom = 40;
    const QString text = ZVScribble::fit(name, std::max(picture.width() - kLeastRoom, kLeastRoom));
    const QSizeF size(ZVFont::small.width(text) + 2 * kInset, ZVFont::small.lineHeight() + 4);
    return {QRectF({kInset, picture.height() - kInset - size.height()}, size), text};
}

} // namespace

SelfPip::SelfPip(StageContext context, bool forceHover, std::function<std::optional<QRect>(QSize stage)> keepClear)
    : FloatingTile(kLiftScale), context_(std::move(context)), keepClear_(std::move(keepClear)) {
    setOverflow(shadowReach(kShadow));
    setCoversDecorations(this);
    setEnvironment(this, &Environment::zvVideoCornerRadius, ArtistLayout::stageRadius);
    placeOver(this, makePicture());
    placeOver(this, makeTrim());

    QWidget* buttons = shownWhen([this, forceHover] { return forceHover || hover_(); }, makeButtons());
    placeIn(this, buttons, [buttons](QSize tile) {
        const QSize size = buttons->sizeHint();
        return QRect({tile.width() - size.width(), 0}, size);
    });
    followName([this] { return context_.swapped() ? producerNameOrRole(context_.t) : context_.t(K::self_cam); });
}

SelfPip::Content SelfPip::content() const {
    const SessionModel& model = context_.model;
    if (context_.swapped()) return model.remoteVideo() == RemoteVideo::off ? Content::producerOff : Content::producer;
    return model.cameraOn() ? Content::me : Content::meOff;
}

QWidget* SelfPip::makePicture() const {
    struct Choice {
        Content content;
        bool hasVideo;
        bool waiting;
        bool reconnecting;
        bool operator==(const Choice&) const = default;
    };
    const auto choice = [this] {
        return Choice{content(), context_.video().has_value(), context_.model.stage() == StageContent::waiting,
                      context_.swapped() && context_.model.reconnecting()};
    };
    const auto make = [this](const Choice& shown) {
        if (shown.content == Content::me || shown.content == Content::meOff)
            return ownPicture(context_, shown.content == Content::me, shown.waiting);
        return producerPicture(context_, shown.content == Content::producer, shown.reconnecting);
    };
    return switched(choice, make, ArtistLayout::swapDuration);
}

QWidget* SelfPip::makeTrim() {
    const auto name = [this] { return context_.swapped() ? producerNameOrRole(context_.t) : context_.t(K::you); };
    // The video beneath repaints the trim with each of its frames: the tag and the border are kept, and only the
    // name is drawn again, onto what lies beneath as text always is.
    auto* trim = new Canvas({}, [name](QPainter& painter, const QRectF& bounds) {
        fillShape(painter, {nameTag(bounds, name()).first, kCapsule}, kTagFill);
        strokeBorder(painter, {bounds, ArtistLayout::stageRadius}, ZVVantrell::text.opacity(0.22));
    });
    trim->follow(name);
    trim->setKeepsPainting(true);
    // The name as it fits, kept from one frame to the next. It is read when it changes rather than at each frame,
    // where looking up its text and the stage's order cost more than drawing it.
    struct Fitted {
        QSizeF picture;
        QString name;
        std::pair<QRectF, QString> tag;
    };
    auto shown = std::make_shared<QString>();
    auto* label =
        new Canvas({}, [shown, fitted = std::optional<Fitted>()](QPainter& painter, const QRectF& bounds) mutable {
            if (!fitted || fitted->picture != bounds.size() || fitted->name != *shown)
                fitted = Fitted{bounds.size(), *shown, nameTag(bounds, *shown)};
            paintText(painter, fitted->tag.first, fitted->tag.second, ZVFont::small, ZVVantrell::text);
        });
    label->follow([name, shown] { *shown = name(); });
    return box(layers({trim, label}));
}

QWidget* SelfPip::makeButtons() {
    SessionModel& model = context_.model;
    const SessionTexts& t = context_.t;
    auto* swap = new ArtistSymbolButton("arrow.left.arrow.right", t.live(K::video_swap), kRoundLook, [this] { tap(); });
    ArtistSymbolButton* camera = nullptr;
    if (model.cameraAvailable()) {
        camera =
            new ArtistSymbolButton([&model] { return model.cameraOn() ? "video" : "video.slash"; }, t.live(K::camera),
                                   kRoundLook, [&model] { model.toggleCamera(); }, cameraMissing(model, t));
        camera->setSelected([&model] { return model.cameraOn(); });
        camera->setDisabledOpacity(kDisabledOpacity);
    }
    auto* hide = new ArtistSymbolButton("minus", t.live(K::self_hide), kRoundLook, [this] { putAway(); });
    return box(row({.spacing = 6, .padding = pad(6)},
                   {shownWhen([this] { return context_.swapPossible(); }, swap), camera, hide}));
}

QRect SelfPip::restingFrame(QSize stage) const {
    const SessionModel& model = context_.model;
    std::optional<double> aspect;
    if (content() != Content::producerOff) aspect = context_.swapped() ? model.remoteAspect() : model.myAspect();
    const QSize size =
        ArtistLayout::pipFit(ArtistLayout::pipSize(aspect, context_.view.big()), stage, model.soundOpen());
    const QRect frame(ArtistLayout::pipOrigin(context_.view.corner(), size, stage, model.soundOpen()), size);
    // On a stage too low for it beside the video-window button, as in a small window on a scaled screen, the
    // picture gives way to the button, which it would otherwise lie over.
    const std::optional<QRect> control = keepClear_ ? keepClear_(stage) : std::nullopt;
    return control ? ArtistLayout::pipClearOf(frame, *control) : frame;
}

void SelfPip::clicked(const Drag& drag) {
    singleClick_.cancel();
    if (completesDoubleClick(drag, 0)) {
        context_.view.big = !context_.view.big();
    } else {
        singleClick_ = context_.model.clock().after(ZVClickCounter().interval, [this] { tap(); });
    }
}

void SelfPip::tap() const {
    if (context_.swapPossible()) context_.model.swapVideo();
}

void SelfPip::putAway() const {
    if (context_.selfPictureShown()) toggleSelfView(context_.model, context_.view);
}

// Each frame of the picture repaints the plate beneath it, whose shadow the window paints only around the picture's
// opaque part. A grab or a render, which may leave the picture out, gets the plate whole.
void SelfPip::paint(QPainter& painter) {
    const QRegion covered = paintsWindowOf(*this, painter) ? coveredFromAbove(*this) : QRegion();
    const double scale = deviceScale(painter);
    const Plate plate{.radius = ArtistLayout::stageRadius, .fill = ZVVantrell::field, .shadow = kShadow};
    if (covered.isEmpty() || !KeptLayer::laysPixelForPixel(painter, scale)) return paintPlate(painter, bounds(), plate);
    const QRegion showing = QRegion(rect()) - covered;
    const Shape shape{bounds(), plate.radius};
    paintShadow(painter, shape, plate.shadow, showing);
    // Rasterizing the fill's rounded outline costs more than its pixels, most of which the picture covers: the fill
    // is drawn once for each size and laid where the picture leaves it showing. A solid colour over what is clear
    // keeps each pixel's coverage of it, so laying it gives each pixel that filling it there gives.
    if (fill_.image().size() != size() * scale || fill_.image().devicePixelRatio() != scale) {
        QImage drawing(size() * scale, QImage::Format_ARGB32_Premultiplied);
        drawing.setDevicePixelRatio(scale);
        drawing.fill(Qt::transparent);
        {
            QPainter layer(&drawing);
            layer.setRenderHints(painter.renderHints());
            fillShape(layer, shape, plate.fill);
        }
        fill_.keep(std::move(drawing));
    }
    fill_.paint(painter, showing);
}

bool SelfPip::event(QEvent* event) {
    if (event->type() == QEvent::Enter) hover_ = true;
    if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) hover_ = false;
    return FloatingTile::event(event);
}

SelfPipPill::SelfPipPill(const StageContext& context)
    : Button(Plate{kCapsule, ArtistInk::plate.opacity(0.72), ZVVantrell::lineStrong},
             row({.spacing = 6, .padding = pad(12, 0)},
                 {new ZVIconView(ZVIcon::cameraOff, QSize(14, 14), ZVVantrell::textDim),
                  (new Label(context.t.live(K::you), ZVFont::body, ZVVantrell::text))->fixed()}),
             [context] {
                 if (!context.selfPictureShown()) toggleSelfView(context.model, context.view);
             }) {
    setFixedHeight(ArtistLayout::pipPill.height());
    followName(context.t.live(K::self_cam));
}

} // namespace zv
