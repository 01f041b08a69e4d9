#include "ui/screens/session/stage/placeholders.h"

#include "session/model/session_model.h"
#include "ui/kit/chrome/avatar.h"
#include "ui/kit/chrome/stage.h"
#include "ui/kit/controls/buttons.h"
#include "ui/kit/design/icons.h"
#include "ui/kit/design/label.h"
#include "ui/screens/session/header/link_status.h"
#include "ui/screens/session/meter_hub.h"
#include "ui/screens/session/stage/artist_avatar.h"
#include "ui/screens/session/support/view_slot.h"
#include "ui/screens/texts/theme.h"

#include <QPainter>

namespace zv {
namespace {

constexpr LayoutStyle kCardStack{.spacing = 12, .padding = pad(24), .align = Qt::AlignHCenter};
constexpr LayoutStyle kAvatarStack{.spacing = 14, .align = Qt::AlignHCenter};

/// Empty room `height` points high, shown exactly while `other` is.
class RoomWhileShown : public View {
public:
    RoomWhileShown(QWidget* other, int height) {
        setFixedSize(0, height);
        setVisible(!other->isHidden());
        other->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent) setVisible(true);
        if (event->type() == QEvent::HideToParent) setVisible(false);
        return View::eventFilter(watched, event);
    }
};

/// Room above the avatar that balances `hang` below the extra, less the spacing that the room brings itself. Without
/// it the stack would be centred as a whole, and in a small window the avatar would rise under the take's plate.
LayoutItem roomAbove(QWidget* extra, int hang) {
    if (!extra || hang <= 0) return space(0);
    return new RoomWhileShown(extra, std::max(hang - kAvatarStack.spacing, 0));
}

struct WaitingKeys {
    K title;
    K line;
};

WaitingKeys keysOf(Connection connection) {
    if (connection == Connection::connecting) return {K::conn_title, K::conn_sub};
    if (connection == Connection::connectingLong) return {K::conn_long_title, K::conn_long_sub};
    if (connection == Connection::refused) return {K::conn_refused_title, K::conn_refused_sub};
    return {K::wait_title, K::wait_sub};
}

QWidget* largeHeadphones() {
    constexpr int kHeight = 40;
    return sized(-1, kHeight, new ZVIconView(ZVIcon::headphones, artOf(ZVIcon::headphones).viewBox * 2, Theme::accent));
}

WrappingText* centredText(LiveText text, const Font& font, const ZVRGB& color = ZVVantrell::text) {
    return (new WrappingText(std::move(text), font, color))->aligned(Qt::AlignHCenter);
}

} // namespace

WaitingCard::WaitingCard(const Live<Connection>& connection, const SessionTexts& t, bool onScene,
                         const Live<std::optional<QString>>& rateLine, QWidget* parent)
    : WaitingCard([connection, t] { return t(keysOf(connection()).title); },
                  [connection, rateLine, t] {
                      const QString usual = t(keysOf(connection()).line);
                      return connection() == Connection::linked ? usual : rateLine().value_or(usual);
                  },
                  onScene, parent) {}

WaitingCard::WaitingCard(const LiveText& title, const LiveText& line, bool onScene, QWidget* parent) : View(parent) {
    auto* card = new Panel(onScene ? Plate{Theme::radius, ZVColor::scrim, Theme::stroke} : Plate{},
                           column(kCardStack, {largeHeadphones(), centredText(title, Theme::fontTitle),
                                               centredText(line, Theme::fontSubtitle, Theme::textDim)}));
    setLayout(column({.padding = pad(onScene ? Theme::pad : 0)}, {card}));
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName([title, line] { return title() + ", " + line(); });
}

std::optional<QString> WaitingCard::rateLine(const CardRate& rate, const L10n& t) {
    if (rate.kind != CardRate::Kind::unsupported || rate.hertz < 1) return std::nullopt;
    return t(K::rate_cant, {}, {{"khz", t.number(static_cast<double>(rate.hertz) / 1000, 1)}});
}

NotSecureCard::NotSecureCard(const SessionTexts& t, Action onEnterLink, QWidget* parent) : View(parent) {
    QWidget* button = onEnterLink ? new ZVCapsuleButton(t.live(RK::gj_idle_join), std::move(onEnterLink)) : nullptr;
    setLayout(column(kCardStack, {largeHeadphones(), centredText(t.live(K::key_bad_line), Theme::fontTitle), button}));
}

WaitingContent::WaitingContent(SessionModel& model, const Live<Connection>& connection, const SessionTexts& t,
                               QWidget* parent)
    : View(parent) {
    enum class Card { waiting, notSecure, noRoom };
    const auto makeCard = [&model, connection, t](Card shown) -> QWidget* {
        if (shown == Card::notSecure) return new NotSecureCard(t, model.onEnterLink);
        if (shown == Card::noRoom) {
            // An engine that would not start connects to nobody: waiting on the studio, or blaming the network,
            // would send the performer to look in the wrong place.
            const auto refusal = [&model, t] {
                return LinkStatus::refusal(model, t.lang()).value_or(ZVLinkStatusText{});
            };
            return new WaitingCard([refusal] { return refusal().line1; }, [refusal] { return refusal().line2; }, false);
        }
        return new WaitingCard(connection, t, false,
                               [&model, t] { return WaitingCard::rateLine(model.cardRate(), t); });
    };
    const auto shown = [&model] {
        if (model.roomNeededGB() || model.audioStopped()) return Card::noRoom;
        return model.keyMismatch() ? Card::notSecure : Card::waiting;
    };
    setLayout(column({.padding = pad(Theme::pad, 0)}, {switched(shown, makeCard)}));
}

ProjectStub::ProjectStub(const SessionTexts& t, QWidget* parent)
    : Panel(Plate{.fill = Theme::surfaceHigh},
            column({.spacing = 8, .padding = pad(Theme::pad), .align = Qt::AlignHCenter},
                   {stretch(), new ZVIconView(ZVIcon::screen, {}, Theme::textDim),
                    centredText(t.live(K::project_stub), Theme::fontSubtitle, Theme::textDim.opacity(0.6)), stretch()}),
            parent) {}

CameraOffCard::CameraOffCard(QWidget* avatar, const Live<std::optional<QString>>& caption, QWidget* extra,
                             int extraHang, QWidget* parent)
    : View(parent) {
    auto* words =
        centredText([caption] { return caption().value_or(QString()); }, Theme::fontBody, ZVVantrell::textDim);
    setLayout(column(kAvatarStack, {stretch(), roomAbove(extra, extraHang), avatar,
                                    shownWhen([caption] { return caption().has_value(); }, words), extra, stretch()}));
}

void CameraOffCard::paint(QPainter& painter) {
    constexpr double kGlowRadius = 700;
    QRadialGradient glow(QPointF(0.5 * width(), 0.45 * height()), kGlowRadius);
    glow.setStops({{0, ZVRGB(0x2A201B)}, {0.7, ZVRGB(0x140F0C)}});
    painter.fillRect(rect(), glow);
}

CameraOffContent::CameraOffContent(const SessionModel& model, MeterHub& hub,
                                   const Live<std::optional<QString>>& caption, QWidget* extra, int extraHang,
                                   QWidget* parent)
    : CameraOffCard(new ArtistAvatar([&model] { return nameInitial(model.producerName()); }, &hub.producerVoice),
                    caption, extra, extraHang, parent) {}

ArtistDropOverlay::ArtistDropOverlay(SessionModel& model, const SessionTexts& t, Placement placement, QWidget* parent)
    : ZVDropOverlay([&model] { return model.drop(); }, ZVLinkRole::artist, [&model] { return model.producerName(); },
                    t.liveLang(), [&model] { model.shared_from_this()->leave(); }, placement, parent) {}

CameraOffView::CameraOffView(SessionModel& model, const SessionTexts& strings, QWidget* parent) : View(parent) {
    const auto makeCaption = [&model, strings](bool reconnecting) -> QWidget* {
        if (reconnecting) return new ArtistDropOverlay(model, strings, ZVDropOverlay::Placement::underneath);
        return centredText(strings.live(K::camera_off), ZVFont::body, Theme::textDim);
    };
    auto* avatar = new ZVAvatar([&model] { return nameInitial(model.producerName()); }, nullptr);
    // While the drop overlay shows, its texts hang below the spinner; as much room above keeps the avatar centred.
    auto* room = shownWhen([&model] { return model.reconnecting(); },
                           sized(0, ZVDropOverlay::hang - kAvatarStack.spacing, new View));
    View* person =
        box(column(kAvatarStack, {stretch(), room, avatar,
                                  switched([&model] { return model.reconnecting(); }, makeCaption), stretch()}));
    setLayout(layers({new ZVStageBackground, person}));
}

} // namespace zv
