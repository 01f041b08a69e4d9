#include "ui/screens/entry/idle_screen.h"

#include "base/status/disk_copy.h"
#include "ui/kit/contacts/contacts_views.h"
#include "ui/kit/design/brand.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/link/link_status_view.h"
#include "ui/kit/settings/settings_text_field.h"
#include "ui/screens/entry/account_button.h"
#include "ui/screens/session/support/small_controls.h"
#include "ui/screens/session/support/view_slot.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace zv {
namespace {

constexpr int kHeaderHeight = 52;
constexpr int kControlHeight = 52;
constexpr int kFieldWidth = 360;
constexpr int kMessageWidth = 420;
constexpr double kCardRadius = 22;
constexpr double kGlowRadius = 520;
constexpr double kGlowOpacity = 0.55;

/// A text that follows the language.
template <typename Key>
LiveText live(const L10n& t, Key key) {
    return [t, key] { return t(key); };
}

Label* line(LiveText text, const Font& font, Live<ZVRGB> color = ZVVantrell::text) {
    return new Label(std::move(text), font, std::move(color));
}

WrappingText* centred(LiveText text, const Font& font, const ZVRGB& color = ZVVantrell::text) {
    return (new WrappingText(std::move(text), font, color))->aligned(Qt::AlignHCenter);
}

/// A copper button, 52 points high, whose whole face is its hit area.
Button* copperButton(QLayout* face, LiveText label, Action action) {
    auto* button = new Button(Plate{10, ZVVantrell::copper}, face, std::move(action));
    button->setFixedHeight(kControlHeight);
    button->followName(std::move(label));
    return button;
}

/// Escape closes the field, which the line edit would otherwise ignore.
class EscapeWatch : public QObject {
public:
    EscapeWatch(QObject* watched, Action action) : QObject(watched), action_(std::move(action)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        action_();
        return true;
    }

private:
    Action action_;
};

} // namespace

ArtistIdleScreen::ArtistIdleScreen(ArtistIdle& idle, L10n t, const PerformerEnvironment& environment,
                                   ZVContactsScreen* contacts, QWidget* parent)
    : View(parent), idle_(idle), t_(std::move(t)), hasContacts_(contacts != nullptr) {
    setLayout(column({}, {makeHeader(environment), grow(contacts ? makeContacts(*contacts) : makeContent())}));
}

ArtistIdleScreen::Message ArtistIdleScreen::message(const ArtistIdle& idle) {
    const ArtistIdle::Check shown = idle.shown();
    if (shown.kind == ArtistIdle::Check::foreign) return {RK::gj_foreign, true};
    if (shown.kind == ArtistIdle::Check::bad) return {RK::gj_idle_bad, true};
    if (shown.kind == ArtistIdle::Check::ok && shown.target && idle.fieldOpen()) {
        return {RK::gj_idle_to, false, shown.target};
    }
    if (idle.endedByProducer() && !idle.fieldOpen()) return {RK::gj_idle_ended};
    // No engine monitors either, so the headphones stay silent.
    if (idle.roomNeededGB()) return {RK::gj_idle_no_room, true};
    return {RK::gj_idle_hint};
}

RK ArtistIdleScreen::title(const ArtistIdle& idle) {
    return idle.roomNeededGB() ? RK::gj_idle_t_no_room : RK::gj_idle_t;
}

void ArtistIdleScreen::paint(QPainter& painter) {
    painter.fillRect(rect(), ZVVantrell::bg);
    painter.fillRect(QRectF(0, kHeaderHeight - 1, width(), 1), ZVVantrell::line);
    if (hasContacts_) return;

    constexpr double kInset = 12;
    const QRectF card = QRectF(rect()).adjusted(kInset, kHeaderHeight + kInset, -kInset, -kInset);
    QRadialGradient glow(card.center(), kGlowRadius);
    glow.setStops({{0, ZVVantrell::card.opacity(kGlowOpacity)}, {1, ZVVantrell::bg}});
    QPainterPath shape;
    shape.addRoundedRect(card, kCardRadius, kCardRadius);
    painter.fillPath(shape, glow);
}

QWidget* ArtistIdleScreen::makeHeader(const PerformerEnvironment& environment) const {
    constexpr int kBrandHeight = 18;
    constexpr int kDividerHeight = 20;
    QWidget* settings = nullptr;
    if (environment.openArtistSettings) {
        settings = new ArtistSymbolButton("gearshape", live(t_, K::settings),
                                          {.side = 32, .font = {16}, .plate = {8, ZVVantrell::card}},
                                          environment.openArtistSettings);
    }
    // Told before a session is even joined: with no engine, none could record or be heard.
    const auto refusal = [this] {
        const std::optional<double> needed = idle_.roomNeededGB();
        return needed ? ZVDiskCopy::refused(ZVDiskWarning::Place::recordings, *needed, t_.lang()) : ZVLinkStatusText{};
    };
    auto* noRoom = shownWhen([this] { return idle_.roomNeededGB().has_value(); }, new ZVLinkStatusView(refusal));
    auto* header = box(row({.spacing = 16, .padding = {18, 0, 16, 0}},
                           {new ZVBrandHeader(VantrellProduct::artist, live(t_, K::brand), kBrandHeight),
                            verticalRule(kDividerHeight, ZVVantrell::lineStrong),
                            line(live(t_, RK::gj_idle_hdr), Font{14}, ZVVantrell::textDim)->fixed(), stretch(8), noRoom,
                            new ArtistAccountButton(t_, environment), settings}));
    header->setFixedHeight(kHeaderHeight);
    return header;
}

QWidget* ArtistIdleScreen::makeContent() {
    constexpr int kMarkHeight = 84;
    auto* heading = centred([this] { return t_(title(idle_)); }, Font{32})->limitLines(2);
    auto* subtitle = centred(live(t_, RK::gj_idle_s), Font{15}, ZVVantrell::textDim);
    QWidget* way = switched([this] { return idle_.fieldOpen(); },
                            [this](bool open) { return open ? makeLinkField() : makeOpenButton(); });

    const auto shown = [this] { return message(idle_); };
    const L10n t = t_;
    auto* note = new WrappingText(
        [shown, t] {
            const Message said = shown();
            QString text = t(said.key);
            return said.host ? text.replace("{h}", *said.host) : text;
        },
        Font{13},
        [shown] {
            const Message said = shown();
            if (said.warns) return ZVVantrell::amber;
            return said.key == RK::gj_idle_to ? ZVVantrell::text : ZVVantrell::textDim;
        });
    note->aligned(Qt::AlignHCenter)->setMaximumWidth(kMessageWidth);

    // Ctrl+V opens the field with the copied link; once it is open, the field pastes for itself.
    auto* paste = new QShortcut(QKeySequence::Paste, this, [this] {
        if (!idle_.fieldOpen()) idle_.showField();
    });
    paste->setContext(Qt::WindowShortcut);

    return box(column({.padding = pad(36), .align = Qt::AlignHCenter},
                      {stretch(), new ZVBrandMark(kMarkHeight), space(30), heading, space(12), subtitle, space(28),
                       aligned(way, Qt::AlignHCenter), space(22), aligned(note, Qt::AlignHCenter), stretch()}));
}

QWidget* ArtistIdleScreen::makeContacts(ZVContactsScreen& contacts) {
    ZVContactsScreen* screen = &contacts;
    auto* lead = new ZVArtistLead([screen] { return screen->text.get(); }, bindTo(contactsLink_),
                                  [this] { idle_.submit(contactsLink_()); });
    // A refusal stays until a later submission replaces it; typing here leaves it alone.
    const auto said = [this]() -> std::optional<RK> {
        if (const auto refused = idle_.refused()) {
            return refused->kind == ArtistIdle::Check::foreign ? RK::gj_foreign : RK::gj_idle_bad;
        }
        if (idle_.endedByProducer()) return RK::gj_idle_ended;
        return std::nullopt;
    };
    const L10n t = t_;
    auto* note =
        new WrappingText([said, t] { return said() ? t(*said()) : QString(); }, Font{13},
                         [said] { return said() == RK::gj_idle_ended ? ZVVantrell::textDim : ZVVantrell::amber; });
    QWidget* shownNote = shownWhen([said] { return said().has_value(); }, note);
    return new ZVContactsStartView(contacts, box(column({.spacing = 8}, {lead, shownNote})));
}

QWidget* ArtistIdleScreen::makeOpenButton() {
    auto* keycap = new Panel(
        Plate{4, ZVColor::clear, ZVVantrell::onCopper.opacity(0.45)},
        row({.padding = pad(6, 2)}, {line(live(t_, RK::gj_idle_key), Font{11, QFont::Medium}, ZVVantrell::onCopper)}));
    QLayout* face = row({.spacing = 12, .padding = pad(28, 0), .align = Qt::AlignVCenter},
                        {line(live(t_, RK::gj_idle_join), Font{16, QFont::DemiBold}, ZVVantrell::onCopper), keycap});
    return copperButton(face, live(t_, RK::gj_idle_join), [this] { idle_.showField(); });
}

QWidget* ArtistIdleScreen::makeLinkField() {
    QLineEdit* editor =
        boundLineEdit(live(t_, RK::gj_link_field),
                      {[this] { return idle_.linkText(); }, [this](QString text) { idle_.linkText = text; }},
                      QString("https://…"), ZVVantrell::textDim);
    editor->setFont(Font{14}.qfont());
    QObject::connect(editor, &QLineEdit::returnPressed, this, [this] { idle_.join(); });
    new EscapeWatch(editor, [this] { idle_.closeField(); });

    auto* field =
        new Panel(Plate{10, ZVVantrell::card, ZVVantrell::lineStrong}, row({.padding = pad(14, 0)}, {editor}));
    field->setFixedSize(kFieldWidth, kControlHeight);
    field->setFocusProxy(editor);

    QLayout* face = row({.padding = pad(28, 0), .align = Qt::AlignVCenter},
                        {line(live(t_, RK::gj_join), Font{16, QFont::DemiBold}, ZVVantrell::onCopper)});
    QWidget* join = copperButton(face, live(t_, RK::gj_join), [this] { idle_.join(); });

    View* fieldRow = box(row({.spacing = 10, .align = Qt::AlignVCenter}, {field, join}));
    // The caret lands in the field as soon as it opens.
    post([field = QPointer(editor)] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
    return fieldRow;
}

} // namespace zv
