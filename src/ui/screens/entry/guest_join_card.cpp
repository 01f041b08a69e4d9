#include "ui/screens/entry/guest_join_card.h"

#include "ui/kit/design/brand.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/overlay.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_text_field.h"
#include "ui/screens/session/support/view_slot.h"
#include "ui/screens/texts/artist_toast.h"
#include "ui/screens/texts/performer_controls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

using Screen = GuestJoin::Screen;
using Update = GuestJoin::UpdateState;

constexpr int kControlHeight = 32;
constexpr double kCorner = 6;

template <typename Key>
LiveText live(const L10n& t, Key key) {
    return [t, key] { return t(key); };
}

WrappingText* centred(LiveText text, const Font& font, const ZVRGB& color) {
    return (new WrappingText(std::move(text), font, color))->aligned(Qt::AlignHCenter);
}

LayoutItem title(const L10n& t, RK key) {
    return column({.padding = {0, 6, 0, 0}}, {centred(live(t, key), Font{17, QFont::DemiBold}, ZVVantrell::text)});
}

WrappingText* caption(const L10n& t, RK key) {
    return centred(live(t, key), Font{12}, ZVVantrell::textDim)->spaceLines(3);
}

WrappingText* errorLine(LiveText text) {
    return centred(std::move(text), Font{12}, ZVVantrell::amber);
}

LayoutItem spaced(int above, LayoutItem item, Qt::Alignment align = {}) {
    return column({.padding = {0, above, 0, 0}, .align = align}, {std::move(item)});
}

/// The card's two kinds of button, both as wide as its column.
Button* cardButton(LiveText label, Action action, bool primary, Live<bool> enabled = true) {
    const LiveText name = label;
    auto* face = row({.padding = pad(16, 0), .align = Qt::AlignVCenter},
                     {stretch(),
                      new Label(std::move(label), primary ? Font{13, QFont::DemiBold} : Font{13},
                                primary ? ZVVantrell::onCopper : ZVVantrell::text),
                      stretch()});
    Live<Plate> plate = Plate{kCorner, ZVVantrell::card, ZVVantrell::lineStrong};
    Button* button = nullptr;
    if (primary) {
        auto* made = new Button(Plate{kCorner, ZVVantrell::copper}, face, std::move(action));
        button = made;
    } else {
        button = new Button(plate, face, std::move(action));
    }
    button->setFixedHeight(kControlHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A screen reader, and whoever finds controls as it does, knows the button by its caption.
    button->followName(name);
    return enabledWhen(std::move(enabled), button);
}

/// A text field on the card, whose border turns copper while it has the keyboard.
QWidget* guestField(LiveText label, Binding<QString> text, QString prompt, Live<bool> disabled, Action submit) {
    QLineEdit* editor = boundLineEdit(std::move(label), std::move(text), std::move(prompt), ZVVantrell::quiet);
    editor->setFont(Font{13}.qfont());
    QObject::connect(editor, &QLineEdit::returnPressed, editor, [submit = std::move(submit)] { submit(); });
    const std::shared_ptr<Observable<bool>> focused = keyboardOnAnyOf({editor});
    observe(editor, [editor, disabled] { editor->setEnabled(!disabled()); });
    auto* field = new Panel(
        [focused] {
            return focused->get() ? Plate{kCorner, ZVVantrell::bg, ZVVantrell::copper, 2}
                                  : Plate{kCorner, ZVVantrell::bg, ZVVantrell::lineStrong};
        },
        row({.padding = pad(10, 0)}, {editor}));
    field->setFixedHeight(kControlHeight);
    field->setFocusProxy(editor);
    return field;
}

QWidget* fieldBlock(const L10n& t, RK label, QWidget* field) {
    return box(column({.spacing = 5}, {new Label(live(t, label), Font{12}, ZVVantrell::textDim), field}));
}

/// A quarter of a ring that turns once a second while it shows, unless the pictures are static or the desktop asks
/// for less motion: then it stands still from the top to the right.
class GuestSpinner : public View {
public:
    GuestSpinner() {
        constexpr int kSide = 28;
        constexpr int kFrameMs = 16;
        setFixedSize(kSide, kSide);
        setAccessibility({.hidden = true});
        timer_.setInterval(kFrameMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(); });
    }

protected:
    void paint(QPainter& painter) override {
        constexpr double kPen = 2.5;
        constexpr double kTurnMs = 1000;
        const QRectF ring = QRectF(rect()).adjusted(3 + kPen / 2, 3 + kPen / 2, -3 - kPen / 2, -3 - kPen / 2);
        painter.setPen(QPen(QColor(ZVVantrell::lineStrong), kPen, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(ring);
        const double turned =
            timer_.isActive() ? 360.0 * std::fmod(static_cast<double>(clock_.elapsed()), kTurnMs) / kTurnMs : 0;
        painter.setPen(QPen(QColor(ZVVantrell::copper), kPen, Qt::SolidLine, Qt::RoundCap));
        // Qt counts degrees anticlockwise from three o'clock, in sixteenths.
        painter.drawArc(ring, static_cast<int>((90 - turned) * 16), -90 * 16);
    }
    void showEvent(QShowEvent* event) override {
        View::showEvent(event);
        turn();
    }
    void hideEvent(QHideEvent* event) override {
        View::hideEvent(event);
        timer_.stop();
    }
    void environmentChanged() override {
        View::environmentChanged();
        if (isVisible()) turn();
    }

private:
    /// Starts turning from the top, or stops there.
    void turn() {
        const bool still = environment().zvStaticRendering || environment().zvReduceMotion;
        if (still == !timer_.isActive()) return;
        if (still) {
            timer_.stop();
        } else {
            clock_.start();
            timer_.start();
        }
        update();
    }

    QTimer timer_;
    QElapsedTimer clock_;
};

QWidget* updateIcon() {
    constexpr int kSide = 64;
    auto* icon = new Canvas(QSize(kSide, kSide), [](QPainter& painter, const QRectF& bounds) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(ZVVantrell::card));
        painter.drawEllipse(bounds);
        paintSymbol(painter, bounds, "arrow.down.to.line", 24, ZVVantrell::copper, QFont::Medium);
    });
    icon->setAccessibility({.hidden = true});
    return icon;
}

/// The keys that would reach what lies beneath the card stay with it: Escape closes it as its own closing button
/// would, wherever the keyboard is in the window, and Tab goes round its own controls. The session's shortcuts step
/// aside while the card shows (see `ArtistKeys::covered`).
class CardKeys : public QObject {
public:
    CardKeys(GuestJoin& join, QWidget& overlay, QWidget& card)
        : QObject(&overlay), join_(join), overlay_(overlay), card_(card) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key reaches its window first, and only once there.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        if (!watched->isWindowType() || watched != overlay_.window()->windowHandle() || !join_.showsCard())
            return false;
        const auto* press = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = press->modifiers();
        const bool escape = press->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
        const bool tab = (press->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) ||
                         (press->key() == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier);
        if (!escape && !tab) return false;
        // Taken as an override, it reaches no shortcut of the window, and comes back as the press.
        event->accept();
        if (event->type() != QEvent::KeyPress) return true;
        if (escape) {
            GuestJoinCard::closeFlow(join_);
        } else if (!press->isAutoRepeat()) {
            // Tab held as the talk key when the card came goes on repeating: that moves nothing.
            moveFocus(press->key() == Qt::Key_Tab);
        }
        return true;
    }

private:
    void moveFocus(bool forward) const {
        std::vector<QWidget*> stops;
        for (QWidget* widget : card_.findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
                stops.push_back(widget);
        }
        if (stops.empty()) return;
        const auto count = static_cast<std::ptrdiff_t>(stops.size());
        const auto at = std::ranges::find(stops, QApplication::focusWidget()) - stops.begin();
        // From outside the card, the first stop forwards and the last one backwards.
        const std::ptrdiff_t next = at == count ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
        ZVKeyboardFocusCue::shared().handle(ZVKeyboardFocusCue::Input::tab);
        stops[static_cast<std::size_t>(next)]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    GuestJoin& join_;
    QWidget& overlay_;
    QWidget& card_;
};

} // namespace

void GuestJoinCard::closeFlow(GuestJoin& join) {
    switch (join.screen()) {
    case Screen::name:
    case Screen::joining:
    case Screen::waiting: join.cancel(); return;
    case Screen::needsUpdate:
        // While the update runs, the screen has no button.
        if (join.update().kind != Update::idle && join.update().kind != Update::failed) return;
        join.close();
        return;
    case Screen::link:
    case Screen::notAdmitted:
    case Screen::inactive:
    case Screen::ended:
    case Screen::studioOld: join.close(); return;
    case Screen::none:
    case Screen::admitted: return;
    }
}

GuestJoinCard::GuestJoinCard(GuestJoin& join, L10n t, QWidget* parent) : View(parent), join_(join), t_(std::move(t)) {
    // As high as its place allows, and no higher than its own size: a window lower than the card, as one on a small
    // screen at a large scale (1024 by 600 at 1.5 is 400 points high), holds it whole, and its content scrolls there.
    setMinimumSize(size.width(), 0);
    setMaximumSize(size);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    // Solid, it hides what the window paints beyond the bounds of the controls beneath, as a fader's thumb does in a
    // window narrow enough for the faders to lie under the card's edge.
    setCoversDecorations(this);
    auto* brand = new ZVBrandHeader(VantrellProduct::artist, live(t_, K::brand), 16);
    // Signing in from the name screen changes it: the name field gives way to the account's name.
    const auto shown = [this] {
        return std::pair(join_.screen(), join_.signedInName().has_value() || join_.isSignedIn());
    };
    QWidget* screen = switched(shown, [this](const std::pair<Screen, bool>& now) { return makeScreen(now.first); });
    // The scrolling view keeps clear of the rounded corners, where a scroll bar would lie over the card's border; the
    // content inside keeps its insets from the card's edges.
    constexpr int kClearOfCorners = 12;
    constexpr int kClearOfEdge = 1;
    View* content = box(column(
        {.spacing = 12, .padding = {28 - kClearOfEdge, 20 - kClearOfCorners, 28 - kClearOfEdge, 24 - kClearOfCorners}},
        {aligned(column({.padding = {0, 0, 0, 2}}, {brand}), Qt::AlignHCenter), grow(screen)}));
    content->setMinimumHeight(size.height() - 2 * kClearOfCorners);
    QScrollArea* scroller = scrolling(content);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLayout(column({.padding = {kClearOfEdge, kClearOfCorners, kClearOfEdge, kClearOfCorners}}, {grow(scroller)}));
}

QSize GuestJoinCard::sizeHint() const {
    return size;
}

QString GuestJoinCard::percentage(double fraction) {
    constexpr double kLargest = 100;
    if (!std::isfinite(fraction)) return "100";
    return QString::number(static_cast<int>(std::clamp(fraction * 100, 0.0, kLargest)));
}

void GuestJoinCard::paint(QPainter& painter) {
    constexpr double kRadius = 12;
    const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(edge, kRadius, kRadius);
    painter.fillPath(shape, QColor(ZVVantrell::bg));
    painter.setPen(QPen(QColor(ZVVantrell::lineStrong), 1));
    painter.drawPath(shape);
}

QWidget* GuestJoinCard::makeScreen(Screen screen) {
    std::vector<LayoutItem> items;
    switch (screen) {
    case Screen::link: items = linkBody(); break;
    case Screen::name:
    case Screen::joining: items = nameBody(); break;
    case Screen::waiting: items = waitingBody(); break;
    case Screen::notAdmitted: items = infoBody(RK::gj_nope_t, RK::gj_nope_s); break;
    case Screen::inactive: items = infoBody(RK::gj_dead_t, RK::gj_dead_s); break;
    case Screen::ended: items = infoBody(RK::gj_end_t, RK::gj_end_s); break;
    case Screen::needsUpdate: items = updateBody(); break;
    case Screen::studioOld: items = studioOldBody(); break;
    case Screen::none:
    case Screen::admitted: items = {stretch()}; break;
    }
    return box(column({.spacing = 12}, items));
}

std::vector<LayoutItem> GuestJoinCard::nameBody() {
    GuestJoin& join = join_;
    const L10n t = t_;
    const auto joining = [&join] { return join.screen() == Screen::joining; };
    std::vector<LayoutItem> items = {title(t, RK::gj_title), caption(t, RK::gj_sub)};

    if (const std::optional<QString> signedIn = join.signedInName()) {
        auto* as = centred([t, name = *signedIn] { return QString(t(RK::gj_as)).replace("{name}", name); }, Font{13},
                           ZVVantrell::text);
        items.push_back(spaced(10, as->limitLines(2)));
    } else {
        QWidget* field = guestField(live(t, RK::gj_name),
                                    {[&join] { return join.name(); }, [&join](QString typed) { join.name = typed; }},
                                    t(RK::gj_name_ph), joining, [&join] { join.join(); });
        items.push_back(spaced(10, fieldBlock(t, RK::gj_name, field)));
    }
    items.push_back(shownWhen([&join] { return join.joinError().has_value(); }, errorLine([&join, t] {
                                  const auto error = join.joinError();
                                  return t(error == GuestJoin::JoinError::busy ? RK::gj_err_busy : RK::gj_err_net);
                              })));
    const auto caption = [&join, t, joining] {
        if (joining()) return t(RK::gj_joining);
        return t(join.joinError() == GuestJoin::JoinError::offline ? RK::gj_retry : RK::gj_join);
    };
    items.push_back(spaced(
        4, cardButton(
               caption, [&join] { join.join(); }, true, [&join, joining] { return !joining() && join.canJoin(); })));
    items.push_back(stretch());
    if (!join.signedInName() && !join.isSignedIn()) {
        auto* signIn = new Button(Plate{}, row({}, {new Label(live(t, RK::gj_signin), Font{12}, ZVVantrell::copper)}),
                                  [&join] { join.signIn(); });
        signIn->followName(live(t, RK::gj_signin));
        items.push_back(aligned(row({.spacing = 4, .align = Qt::AlignVCenter},
                                    {new Label(live(t, RK::gj_have), Font{12}, ZVVantrell::textDim), signIn}),
                                Qt::AlignHCenter));
    }
    // A card over the window must let the performer out: Cancel also gives up a join that is under way.
    items.push_back(cardButton(live(t, RK::gj_cancel), [&join] { join.cancel(); }, false));
    return items;
}

std::vector<LayoutItem> GuestJoinCard::linkBody() {
    GuestJoin& join = join_;
    const L10n t = t_;
    QWidget* field =
        guestField(live(t, RK::gj_link_field),
                   {[&join] { return join.linkText(); }, [&join](QString typed) { join.linkText = typed; }},
                   QString("https://…"), false, [&join] { join.submitLink(); });
    const auto problem = [&join]() -> std::optional<RK> {
        if (join.linkNeedsKey()) return RK::gj_link_nokey;
        if (join.linkInvalid()) return join.linkForeign() ? RK::gj_foreign : RK::gj_link_bad;
        return std::nullopt;
    };
    return {title(t, RK::gj_link_t),
            caption(t, RK::gj_link_s),
            spaced(10, fieldBlock(t, RK::gj_link_field, field)),
            shownWhen([problem] { return problem().has_value(); },
                      errorLine([problem, t] { return problem() ? t(*problem()) : QString(); })),
            spaced(4, cardButton(
                          live(t, RK::gj_link_go), [&join] { join.submitLink(); }, true)),
            stretch(),
            cardButton(live(t, RK::gj_cancel), [&join] { join.close(); }, false)};
}

std::vector<LayoutItem> GuestJoinCard::waitingBody() {
    GuestJoin& join = join_;
    const L10n t = t_;
    // A link that came meanwhile was not taken; the words are those of the main screen.
    const auto refused = [&join]() -> std::optional<RK> {
        switch (join.refusedWhileWaiting().value_or(GuestJoin::WaitRefusal::notALink)) {
        case GuestJoin::WaitRefusal::notALink: break;
        case GuestJoin::WaitRefusal::foreign: return RK::gj_foreign;
        case GuestJoin::WaitRefusal::cutShort: return RK::gj_link_nokey;
        case GuestJoin::WaitRefusal::elsewhere: return RK::gj_wait_other;
        }
        return join.refusedWhileWaiting() ? std::optional(RK::gj_idle_bad) : std::nullopt;
    };
    return {spaced(34, new GuestSpinner, Qt::AlignHCenter),
            title(t, RK::gj_wait_t),
            caption(t, RK::gj_wait_s),
            shownWhen([refused] { return refused().has_value(); },
                      errorLine([refused, t] { return refused() ? t(*refused()) : QString(); })),
            stretch(),
            cardButton(live(t, RK::gj_cancel), [&join] { join.cancel(); }, false)};
}

std::vector<LayoutItem> GuestJoinCard::infoBody(RK heading, RK words) {
    GuestJoin& join = join_;
    return {title(t_, heading), caption(t_, words), stretch(),
            cardButton(live(t_, RK::gj_close), [&join] { join.close(); }, false)};
}

std::vector<LayoutItem> GuestJoinCard::updateBody() {
    GuestJoin& join = join_;
    const L10n t = t_;
    const auto runs = [&join] {
        const Update::Kind kind = join.update().kind;
        return kind != Update::idle && kind != Update::failed;
    };
    QWidget* bar = switched([&join] { return join.update(); },
                            [](const Update& update) -> QWidget* {
                                std::optional<double> fraction = update.fraction;
                                if (update.kind == Update::installing) fraction = 1;
                                if (update.kind == Update::checking) fraction = std::nullopt;
                                return new UpdateBar(fraction);
                            });
    auto* status = centred(
        [&join, t] {
            const Update update = join.update();
            switch (update.kind) {
            case Update::checking: return t(RK::gj_upd_check);
            case Update::installing: return t(RK::gj_upd_inst);
            case Update::downloading:
                return update.fraction ? QString(t(RK::gj_upd_dl_n)).replace("{n}", percentage(*update.fraction))
                                       : t(RK::gj_upd_dl);
            case Update::idle:
            case Update::failed: break;
            }
            return QString();
        },
        Font{12}, ZVVantrell::textDim);
    return {
        spaced(26, updateIcon(), Qt::AlignHCenter),
        title(t, RK::gj_upd_t),
        caption(t, RK::gj_upd_s),
        shownWhen(runs, box(column({.padding = {0, 8, 0, 0}, .align = Qt::AlignHCenter}, {bar}))),
        shownWhen(runs, status),
        shownWhen([&join] { return join.update().kind == Update::failed; }, errorLine(live(t, RK::gj_upd_fail))),
        shownWhen([runs] { return !runs(); },
                  box(column({.padding = {0, 4, 0, 0}},
                             {cardButton(
                                 live(t, RK::gj_upd_go), [&join] { join.updateAndJoin(); }, true)}))),
        stretch(),
        shownWhen([runs] { return !runs(); }, cardButton(live(t, RK::gj_cancel), [&join] { join.close(); }, false))};
}

std::vector<LayoutItem> GuestJoinCard::studioOldBody() {
    GuestJoin& join = join_;
    return {spaced(40, title(t_, RK::gj_sold_t)), caption(t_, RK::gj_sold_s),
            spaced(8, cardButton(
                          live(t_, RK::gj_retry), [&join] { join.retry(); }, true)),
            stretch(), cardButton(live(t_, RK::gj_close), [&join] { join.close(); }, false)};
}

GuestJoinOverlay::GuestJoinOverlay(GuestJoin& join, L10n t, QWidget* parent) : View(parent), join_(join) {
    auto* card = shownWhen([&join] { return join.showsCard(); }, new GuestJoinCard(join, t));
    auto* toast = shownWhen([&join] { return join.inToast(); }, new ArtistToast([t] { return t(RK::gj_in_t); }));
    new CardKeys(join, *this, *card);
    // The card lies outside the screen beneath, whose controls show where the keyboard is: so do its own.
    performerFocusRing(this, ZVKeyboardFocusCue::shared().visible);
    setLayout(layers({aligned(card, Qt::AlignCenter),
                      aligned(column({.padding = {0, 0, 0, 24}}, {toast}), Qt::AlignBottom | Qt::AlignHCenter)}));
    observe(this, [this, &join, card] {
        static_cast<void>(join.screen());
        // Signing in from the name screen builds it anew, and the field that had the keyboard goes with it.
        static_cast<void>(join.signedInName());
        static_cast<void>(join.isSignedIn());
        if (join.showsCard()) post(lifetime_.guard([this, card] { takeKeyboard(*card); }));
    });
    observe(this, [this, &join] {
        const bool card = join.showsCard();
        const bool toast = join.inToast();
        untracked([&] {
            // Only the card's scrim takes clicks; a toast lets them through to the window.
            setAttribute(Qt::WA_TransparentForMouseEvents, !card);
            // The scrim darkens what the controls beneath paint beyond their bounds, as their shadows, too.
            setDimsDecorations(this, card ? std::optional(QColor(ZVColor::scrim)) : std::nullopt);
            // Empty, it stays hidden: over the whole window it would repaint with every video frame beneath.
            setShown(this, card || toast);
            if (card || toast) raise();
            update();
        });
    });
}

void GuestJoinOverlay::takeKeyboard(QWidget& card) {
    if (!card.isVisible() || environment().zvStaticRendering) return;
    // The card asks for no field's focus: a field takes the keyboard when it is clicked, or reached by Tab, which
    // from the card goes to the first of its controls. Nothing beneath the scrim keeps the keyboard either, where Space
    // would press a dimmed button. The card holds it then, rather than nobody: a window that comes back to the front
    // with no widget holding its keyboard hands it to the first control in its order, which lies beneath, as it does
    // after signing in from the name screen in a window of its own.
    QWidget* focus = window()->focusWidget();
    if (!focus || !card.isAncestorOf(focus)) card.setFocus(Qt::OtherFocusReason);
}

void GuestJoinOverlay::paint(QPainter& painter) {
    if (join_.showsCard()) painter.fillRect(rect(), QColor(ZVColor::scrim));
}

UpdateBar::UpdateBar(std::optional<double> fraction, QWidget* parent) : View(parent), fraction_(fraction) {
    constexpr int kHeight = 4;
    setFixedSize(static_cast<int>(width), kHeight);
    setAccessibility({.hidden = true});
}

double UpdateBar::shownFraction(std::optional<double> fraction) {
    constexpr double kLeast = 0.06;
    if (!fraction) return kLeast;
    if (std::isnan(*fraction) || *fraction >= 1) return 1;
    return std::max(*fraction, kLeast);
}

void UpdateBar::paint(QPainter& painter) {
    const QRectF track = QRectF(rect());
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(ZVVantrell::lineStrong));
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(QColor(ZVVantrell::copper));
    painter.drawRoundedRect(QRectF(0, 0, width * shownFraction(fraction_), track.height()), radius, radius);
}

} // namespace zv
