#include "ui/kit/contacts/contacts_views.h"

#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/popover.h"
#include "ui/kit/design/symbols.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <utility>

namespace zv {
namespace {

constexpr ZVShadow kSheetShadow{ZVColor::black.opacity(0.55), 30, 24};
constexpr ZVShadow kBannerShadow{ZVColor::black.opacity(0.55), 24, 18};
constexpr ZVRGB kBannerPulse{0x6FD064};

using K = ZVContactsKey;

LiveText textOf(ZVContactsScreen& screen, K key) {
    return [&screen, key] { return screen.text.get()(key); };
}

/// The entries of a list, derived once for each change and shared by the views of its entries, which would
/// otherwise each derive the whole list for every field they show.
template <typename Entry>
struct EntryCache {
    std::function<QString(const Entry&)> idOf;
    Observable<std::vector<Entry>> entries;
    std::map<QString, std::size_t> index;
};

/// A column (or row) of views, one per id, made anew only when the list of ids changes; each view follows its
/// own entry in place.
template <typename Entry>
View* keyedColumn(LayoutStyle style, std::function<std::vector<Entry>()> entries,
                  std::function<QString(const Entry&)> idOf,
                  std::function<QWidget*(const std::shared_ptr<EntryCache<Entry>>&, const QString& id)> make,
                  bool horizontal = false) {
    auto* list = horizontal ? row(style) : column(style);
    View* holder = box(list);
    auto cache = std::make_shared<EntryCache<Entry>>();
    cache->idOf = idOf;
    auto shown = std::make_shared<std::optional<QStringList>>();
    observe(holder, [entries, list, make, cache, shown] {
        std::vector<Entry> fresh = entries();
        untracked([&] {
            QStringList ids;
            cache->index.clear();
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                ids << cache->idOf(fresh[i]);
                cache->index[ids.back()] = i;
            }
            cache->entries = std::move(fresh);
            if (*shown == ids) return;
            *shown = ids;
            while (QLayoutItem* item = list->takeAt(0)) {
                if (QWidget* widget = item->widget()) widget->deleteLater();
                delete item;
            }
            for (const QString& id : ids) list->addWidget(make(cache, id));
        });
    });
    return holder;
}

template <typename Entry>
std::function<Entry()> entryFor(const std::shared_ptr<EntryCache<Entry>>& cache, QString id) {
    auto last = std::make_shared<Entry>();
    return [cache, id, last] {
        const std::vector<Entry>& entries = cache->entries.get();
        if (const auto found = cache->index.find(id); found != cache->index.end() && found->second < entries.size()) {
            *last = entries[found->second];
        }
        return *last; // Shown until the list drops the view.
    };
}

Label* text(LiveText value, Font font, Live<ZVRGB> color) {
    return new Label(std::move(value), font, std::move(color));
}

/// A circle of `side` with content painted over its fill, optionally growing to `hoverScale` under the pointer.
class RoundAction : public Button {
public:
    using Face = std::function<void(QPainter&, const QRectF&, bool hovered)>;

    static constexpr int kGrowMilliseconds = 120;

    RoundAction(double side, Live<ZVRGB> fill, Face face, LiveText label, Action action, double hoverScale = 1)
        : Button(std::move(action)),
          side_(side),
          fill_(std::move(fill)),
          face_(std::move(face)),
          hoverScale_(hoverScale) {
        setFixedSize(static_cast<int>(std::ceil(side * hoverScale)), static_cast<int>(std::ceil(side * hoverScale)));
        setAttribute(Qt::WA_Hover);
        followName(std::move(label));
        follow(fill_);
        grow_.setDuration(kGrowMilliseconds);
        grow_.setEasingCurve(QEasingCurve::OutCubic);
        connect(&grow_, &QVariantAnimation::valueChanged, this, &View::redraw);
    }

protected:
    void paint(QPainter& painter) override {
        const Shape circle = Shape::circle(bounds().center(), side_ * scale());
        fillShape(painter, circle, pressedFill(fill_()));
        face_(painter, circle.rect, isHovered());
    }
    [[nodiscard]] Shape focusShape() const override { return Shape::circle(bounds().center(), side_); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            const double target = event->type() == QEvent::HoverEnter ? hoverScale_ : 1;
            grow_.stop();
            grow_.setStartValue(scale());
            grow_.setEndValue(target);
            grow_.start();
        }
        return Button::event(event);
    }

private:
    [[nodiscard]] double scale() const {
        if (grow_.state() == QAbstractAnimation::Running) return grow_.currentValue().toDouble();
        return grow_.endValue().isValid() ? grow_.endValue().toDouble() : 1;
    }

    double side_;
    Live<ZVRGB> fill_;
    Face face_;
    double hoverScale_;
    QVariantAnimation grow_;
};

/// Shows `widget` while `condition` holds, fading in and out over `milliseconds` with an ease-out. A still
/// picture, or a window that is not shown, switches at once. Hidden once faded out, so that it takes no clicks; the
/// effect is off while the widget is fully shown, so that a still picture draws it in its place.
template <std::derived_from<QWidget> Widget>
Widget* fadedWhen(Live<bool> condition, int milliseconds, Widget* widget) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(milliseconds);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, effect] {
        if (effect->opacity() == 0) setShown(widget, false);
        effect->setEnabled(effect->opacity() < 1);
    });
    observe(widget, [widget, effect, fade, condition] {
        const bool shown = condition();
        untracked([&] {
            const bool still = environmentOf(widget).zvStaticRendering || !widget->window()->isVisible();
            const double target = shown ? 1 : 0;
            if (fade->state() == QAbstractAnimation::Running && fade->endValue().toDouble() == target) return;
            fade->stop();
            if (still) {
                effect->setOpacity(target);
                effect->setEnabled(!shown);
                setShown(widget, shown);
                return;
            }
            effect->setEnabled(true);
            if (shown) setShown(widget, true);
            fade->setStartValue(effect->opacity());
            fade->setEndValue(target);
            fade->start();
        });
    });
    return widget;
}

/// Makes Shift+Tab the mirror of Tab at a row whose `buttons` are out of sight. Arriving from after it, the
/// keyboard would pass over them, which take none while hidden, and land on the holder: instead it brings them in and
/// goes on to `last`, the button that Tab leaves it by, and from there back through the others to the holder.
void backtabThroughButtons(QWidget* holder, QWidget* buttons, QWidget* last) {
    struct Redirect : QObject {
        Redirect(QWidget* holder, QWidget* buttons, QWidget* last)
            : QObject(holder), holder(holder), buttons(buttons), last(last) {
            holder->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::FocusIn || last->isVisible() ||
                static_cast<QFocusEvent*>(event)->reason() != Qt::BacktabFocusReason) {
                return false;
            }
            setShown(buttons, true);
            // Moved once the holder has the keyboard, since focus changes are not to be made inside one.
            QMetaObject::invokeMethod(
                last,
                [holder = holder, last = last] {
                    if (holder->hasFocus() && last->isVisible()) last->setFocus(Qt::BacktabFocusReason);
                },
                Qt::QueuedConnection);
            return false;
        }
        QWidget* holder;
        QWidget* buttons;
        QWidget* last;
    };
    new Redirect(holder, buttons, last);
}

/// The banner's spring: a damped oscillator with one undamped period of 0.28 s and a damping fraction of 0.85,
/// released at rest from 0 towards 1. It has settled to within a thousandth by `kSpringMilliseconds`, where its
/// curve ends.
constexpr double kSpringResponse = 0.28;
constexpr double kSpringDamping = 0.85;
constexpr int kSpringMilliseconds = 360;

double springCurve(double progress) {
    if (progress >= 1) return 1;
    const double seconds = progress * kSpringMilliseconds / 1000.0;
    const double omega = 2 * std::numbers::pi / kSpringResponse;
    const double decay = kSpringDamping * omega;
    const double ringing = omega * std::sqrt(1 - kSpringDamping * kSpringDamping);
    return 1 -
           std::exp(-decay * seconds) * (std::cos(ringing * seconds) + decay / ringing * std::sin(ringing * seconds));
}

/// Holds the incoming banner `top` points below its own top edge while `shown` holds. The banner moves in from
/// the top edge as it fades in, and moves out the same way, on the spring; when another call takes the banner
/// (`callID` changes while it is shown) the new caller fades in on the spring in its place. A still picture, or a
/// window that is not shown, switches at once. Hidden once gone, so that it takes no clicks.
class BannerSlot final : public QWidget {
public:
    BannerSlot(Live<bool> shown, Live<QString> callID, QWidget* banner, int top)
        : banner_(banner), top_(top), effect_(new QGraphicsOpacityEffect(banner)) {
        banner_->setParent(this);
        banner_->setGraphicsEffect(effect_);
        banner_->installEventFilter(this);
        effect_->setEnabled(false);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QEasingCurve spring;
        spring.setCustomType(springCurve);
        motion_.setObjectName("bannerSpring");
        motion_.setDuration(kSpringMilliseconds);
        motion_.setEasingCurve(spring);
        connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            (moving_ ? place_ : fade_) = value.toDouble();
            if (!moving_) place_ = 1;
            apply();
        });
        connect(&motion_, &QVariantAnimation::finished, this, [this] {
            if (place_ <= 0) setShown(this, false);
        });
        setShown(this, false);
        observe(this, [this, shown, callID] {
            const bool now = shown();
            const QString id = now ? callID() : QString();
            untracked([&] { follow(now, id); });
        });
    }

    QSize sizeHint() const override { return bannerSize() + QSize(0, top_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { apply(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The banner's height follows its texts: the slot's follows the banner's.
        if (watched == banner_ && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            apply();
        }
        return false;
    }

private:
    void follow(bool shown, const QString& id) {
        const bool still = environmentOf(this).zvStaticRendering || !window()->isVisible();
        const QString was = std::exchange(callID_, id);
        if (still) {
            motion_.stop();
            place_ = fade_ = shown ? 1 : 0;
            setShown(this, shown);
            apply();
            return;
        }
        if (shown && isVisible() && place_ > 0 && !was.isEmpty() && was != id) {
            // Another caller in the same place: only the contents fade in.
            motion_.stop();
            moving_ = false;
            fade_ = 0;
            motion_.setStartValue(0.0);
            motion_.setEndValue(1.0);
            motion_.start();
            apply();
            return;
        }
        const double target = shown ? 1 : 0;
        if (motion_.state() == QAbstractAnimation::Running && moving_ && motion_.endValue().toDouble() == target)
            return;
        if (!shown && !isVisible()) return;
        motion_.stop();
        moving_ = true;
        fade_ = 1;
        if (shown) setShown(this, true);
        motion_.setStartValue(place_);
        motion_.setEndValue(target);
        motion_.start();
        apply();
    }

    QSize bannerSize() const { return banner_->sizeHint().expandedTo(banner_->minimumSize()); }

    void apply() {
        const int height = bannerSize().height();
        banner_->setGeometry(0, int(std::lround(top_ - (1 - place_) * (top_ + height))), width(), height);
        const double opacity = std::clamp(place_ * fade_, 0.0, 1.0);
        effect_->setOpacity(opacity);
        effect_->setEnabled(opacity < 1);
    }

    QWidget* banner_;
    int top_;
    QGraphicsOpacityEffect* effect_;
    QVariantAnimation motion_{this};
    bool moving_ = true;
    double place_ = 0;
    double fade_ = 1;
    QString callID_;
};

/// Keeps a pulse centred on its avatar, within `ground` and beneath every other control of it, so that its rings pass
/// under the texts around the avatar instead of over them.
class PulseBeneath : public QObject {
public:
    PulseBeneath(QWidget* avatar, QWidget* pulse, double reach)
        : QObject(avatar), avatar_(avatar), pulse_(pulse), reach_(reach) {
        avatar->installEventFilter(this);
        pulse->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The avatar moves within the ground with each of the boxes between them, which it joins only once laid out.
        if (watched == avatar_ && (type == QEvent::ParentChange || type == QEvent::Show)) watchBoxes();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::LayoutRequest)
            place();
        return false;
    }

private:
    void watchBoxes() {
        if (!pulse_) return;
        for (QWidget* widget = avatar_->parentWidget(); widget && widget != pulse_->parentWidget();
             widget = widget->parentWidget())
            widget->installEventFilter(this);
    }

    void place() {
        if (!pulse_ || !avatar_) return;
        const QPoint centre = avatar_->mapTo(pulse_->parentWidget(), avatar_->rect().center());
        const int side = static_cast<int>(std::ceil(reach_));
        pulse_->setGeometry(QRect(centre - QPoint(side / 2, side / 2), QSize(side, side)));
        pulse_->lower();
    }

    QPointer<QWidget> avatar_;
    QPointer<QWidget> pulse_;
    double reach_;
};

/// An avatar whose rings pulse out from it while `pulsing`. Given a `ground`, one of its ancestors, the rings lie
/// beneath the rest of that ground; without one they are drawn over what lies around the avatar.
QWidget* avatarWithPulse(double side, Live<QString> initial, Live<int> palette, double font, ZVRGB pulseColor,
                         double period, double scale, Live<bool> pulsing, QWidget* ground = nullptr) {
    auto* rings = new ZVPulse(pulseColor, period, scale);
    auto* pulse = shownWhen(std::move(pulsing), rings);
    auto* avatar = new ZVContactsKit::ZVContactAvatar(std::move(initial), std::move(palette),
                                                      {.size = side, .font = font, .dotSize = 10});
    if (ground) {
        rings->fitRingsInside();
        pulse->setParent(ground);
        View* stack = box(layers({avatar}));
        stack->setFixedSize(static_cast<int>(side), static_cast<int>(side));
        new PulseBeneath(stack, pulse, side * scale);
        return stack;
    }
    pulse->setFixedSize(static_cast<int>(side), static_cast<int>(side));
    View* stack = box(layers({pulse, avatar}));
    stack->setFixedSize(static_cast<int>(side), static_cast<int>(side));
    return stack;
}

QLineEdit* boundEditor(Binding<QString> text, LiveText prompt, LiveText label, const Font& font) {
    QLineEdit* field = bareLineEdit(font, CX::text);
    QPalette colors = field->palette();
    colors.setColor(QPalette::PlaceholderText, CX::label.color());
    colors.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(colors);
    field->setAutoFillBackground(false);
    field->setStyleSheet("background: transparent;");
    const auto showHostText = [field, get = text.get] {
        if (const QString held = get(); held != field->text()) field->setText(held);
    };
    observe(field, showHostText);
    observe(field, [field, prompt, label] {
        field->setPlaceholderText(prompt());
        field->setAccessibleName(label());
    });
    QObject::connect(field, &QLineEdit::textEdited,
                     [alive = QPointer(field), set = text.set, showHostText](QString typed) {
                         callHost(set, typed);
                         if (alive) showHostText();
                     });
    return field;
}

} // namespace

ZVHoverPanel::ZVHoverPanel(double radius, std::function<ZVRGB(bool)> fill, QLayout* content, QWidget* parent)
    : View(parent), radius_(radius), fill_(std::move(fill)) {
    setAttribute(Qt::WA_Hover);
    if (content) setLayout(content);
    follow([this] { return hovered_.get(); });
}

void ZVHoverPanel::easeFill(int milliseconds) {
    ease_.setDuration(milliseconds);
    ease_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&ease_, &QVariantAnimation::valueChanged, this, &View::redraw);
}

bool ZVHoverPanel::event(QEvent* event) {
    const bool enter = event->type() == QEvent::HoverEnter;
    if (enter || event->type() == QEvent::HoverLeave) {
        hovered_ = enter;
        if (ease_.duration() > 0 && !environment().zvStaticRendering) {
            const double from =
                ease_.state() == QAbstractAnimation::Running ? ease_.currentValue().toDouble() : (enter ? 0.0 : 1.0);
            ease_.stop();
            ease_.setStartValue(from);
            ease_.setEndValue(enter ? 1.0 : 0.0);
            ease_.start();
        }
    }
    return View::event(event);
}

void ZVHoverPanel::paint(QPainter& painter) {
    ZVRGB fill = fill_(hovered_.get());
    if (ease_.state() == QAbstractAnimation::Running) {
        const ZVRGB rest = fill_(false);
        const ZVRGB over = fill_(true);
        const double t = ease_.currentValue().toDouble();
        // The resting fill may be clear: fade the hovered colour's opacity rather than mixing towards black.
        fill = rest.a == 0 ? over.opacity(over.a * t) : rest.mixed(over, t);
    }
    fillShape(painter, {bounds(), radius_}, fill);
}

// The call sheet -------------------------------------------------------------------------------------------------

ZVCallSheetView::ZVCallSheetView(Live<ZVCallSheetModel> model, ZVContactsScreen& screen, QWidget* parent)
    : View(parent) {
    const auto field = [model](auto member) { return [model, member] { return model().*member; }; };
    const Live<bool> ringing = [model] { return model().pulsing(); };

    auto* state = new WrappingText(field(&ZVCallSheetModel::stateText), Font{14}, [model] {
        return model().tone == ZVCallSheetModel::Tone::amber ? CX::amber : CX::dim;
    });
    state->aligned(Qt::AlignHCenter);

    const auto entry = [&screen, model](ZVCallSheetButton button) {
        struct Look {
            ZVRGB fill;
            K caption;
            K label;
        };
        const Look look = button == ZVCallSheetButton::cancel  ? Look{CX::red, K::cancel, K::cancelCall}
                          : button == ZVCallSheetButton::close ? Look{CX::closeBG, K::close, K::close}
                                                               : Look{CX::callOn, K::callAgain, K::callAgain};
        auto face = [button](QPainter& painter, const QRectF& rect, bool) {
            if (button == ZVCallSheetButton::cancel) paintCallGlyph(painter, rect, 22, CX::white, true);
            if (button == ZVCallSheetButton::close) paintSymbol(painter, rect, "xmark", 18, CX::text, QFont::DemiBold);
            if (button == ZVCallSheetButton::callAgain) paintCallGlyph(painter, rect, 20, CX::iconOn, false);
        };
        auto* round = new RoundAction(56, look.fill, face, textOf(screen, look.label),
                                      [&screen, button] { screen.press(button); });
        auto* caption = text(textOf(screen, look.caption), Font{12}, CX::dim)->fixed();
        auto* stack = box(column({.spacing = 6, .align = Qt::AlignHCenter}, {round, caption}));
        const bool wantedWhileRinging = button == ZVCallSheetButton::cancel;
        return shownWhen([model, wantedWhileRinging] { return model().pulsing() == wantedWhileRinging; }, stack);
    };

    auto* buttons = row({.spacing = 28, .padding = {0, 10, 0, 0}, .align = Qt::AlignVCenter},
                        {stretch(), entry(ZVCallSheetButton::cancel), entry(ZVCallSheetButton::close),
                         entry(ZVCallSheetButton::callAgain), stretch()});
    auto* card = new Panel(Plate{18, CX::sheetBG, CX::menuStroke, 1, kSheetShadow});
    // The rings spread past the avatar, beneath the name and the state rather than over them.
    card->setLayout(column(
        {.spacing = 14, .padding = {0, 34, 0, 28}, .align = Qt::AlignHCenter},
        {aligned(avatarWithPulse(96, field(&ZVCallSheetModel::initial), field(&ZVCallSheetModel::palette), 32,
                                 CX::copper, 1.8, 1.75, ringing, card),
                 Qt::AlignHCenter),
         aligned(text(field(&ZVCallSheetModel::name), Font{20, QFont::DemiBold}, CX::text)->fixed(), Qt::AlignHCenter),
         state, buttons}));
    card->setFixedWidth(340);
    card->setAccessibility({.role = QAccessible::Dialog});
    card->followName(field(&ZVCallSheetModel::title));
    setLayout(column({}, {stretch(), aligned(card, Qt::AlignHCenter), stretch()}));
}

void ZVCallSheetView::paint(QPainter& painter) {
    painter.fillRect(bounds(), CX::scrim.color());
}

void ZVCallSheetView::mousePressEvent(QMouseEvent* event) {
    event->accept(); // The scrim swallows clicks: nothing behind the sheet is reachable.
}

// The incoming banner --------------------------------------------------------------------------------------------

ZVIncomingBannerView::ZVIncomingBannerView(Live<ZVIncomingBannerModel> model, ZVContactsScreen& screen, QWidget* parent)
    : Panel(Plate{16, CX::menuBG, CX::bannerStroke, 1, kBannerShadow}, nullptr, parent) {
    const auto field = [model](auto member) { return [model, member] { return model().*member; }; };
    const auto round = [&screen](ZVRGB color, bool hangup, K label, std::function<void()> action) {
        return new RoundAction(
            46, color,
            [hangup](QPainter& painter, const QRectF& rect, bool) {
                paintCallGlyph(painter, rect, 18, CX::white, hangup);
            },
            textOf(screen, label), std::move(action), 1.06);
    };
    auto* sub = new WrappingText(field(&ZVIncomingBannerModel::sub), Font{13}, CX::dim);
    setLayout(
        row({.spacing = 16, .padding = pad(18, 16), .align = Qt::AlignVCenter},
            {avatarWithPulse(52, field(&ZVIncomingBannerModel::initial), field(&ZVIncomingBannerModel::palette), 19,
                             kBannerPulse, 1.6, 1.7, true),
             grow(box(column({.spacing = 3},
                             {text(field(&ZVIncomingBannerModel::name), Font{16, QFont::DemiBold}, CX::text), sub}))),
             round(CX::red, true, K::decline, [&screen, model] { screen.decline(model().callID); }),
             round(CX::accept, false, K::accept, [&screen, model] { screen.accept(model().callID); })}));
    setFixedWidth(440);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibility({.role = QAccessible::AlertMessage});
    followName(field(&ZVIncomingBannerModel::label));
}

// The contact menu -----------------------------------------------------------------------------------------------

namespace {

/// One item of the contact menu: its glyph, if any, and its title on a plate that lights up under the pointer.
class MenuRow : public ZVHoverPanel {
public:
    MenuRow(ZVContactMenuItem item, LiveText title, Action action)
        : ZVHoverPanel(6, [](bool hovered) { return hovered ? CX::menuHover : ZVColor::clear; }, nullptr) {
        const auto foreground = [this, item] {
            if (hovered()) return CX::cream;
            return destructive(item) ? CX::danger : CX::text;
        };
        QWidget* glyph = nullptr;
        if (item == ZVContactMenuItem::call) {
            glyph = new ZVCallGlyph(12, [this] { return hovered() ? CX::cream : CX::text; }, false);
        } else if (item == ZVContactMenuItem::inviteByLink) {
            glyph = new SymbolView("plus", Font{12, QFont::Bold}, foreground);
        }
        auto* button = new Button(Plate{},
                                  row({.spacing = 10, .padding = pad(10, 0), .align = Qt::AlignVCenter},
                                      {glyph, grow(text(title, Font{13}, foreground))}),
                                  std::move(action));
        button->followName(title);
        setLayout(column({}, {button}));
        setFixedHeight(32);
    }
};

} // namespace

ZVContactMenuView::ZVContactMenuView(QString id, ZVContactsScreen& screen, QWidget* parent)
    : Panel(Plate{0, CX::menuBG}, nullptr, parent) {
    std::vector<LayoutItem> items;
    for (const ZVContactMenuItem item : kAllContactMenuItems) {
        if (separatorBefore(item)) {
            items.push_back(box(column({.padding = pad(4, 5)}, {sized(-1, 1, horizontalRule(CX::menuStroke))})));
        }
        items.push_back(new MenuRow(item, textOf(screen, key(item)), [&screen, item, id] { screen.menu(item, id); }));
    }
    setLayout(column({.padding = pad(6)}, items));
    setFixedWidth(210);
}

// Rows and tiles -------------------------------------------------------------------------------------------------

RecentTileView::RecentTileView(Live<ZVRecentTile> tile, ZVContactsScreen& screen, QWidget* parent)
    : ZVHoverPanel(12, [](bool hovered) { return hovered ? CX::hover : ZVColor::clear; }, nullptr, parent) {
    easeFill(180);
    const auto rowField = [tile](auto member) { return [tile, member] { return tile().row.*member; }; };
    auto* avatar = new ZVContactsKit::ZVContactAvatar(
        rowField(&ZVContactRowModel::initial), rowField(&ZVContactRowModel::palette),
        {.size = 56, .font = 19, .dotSize = 12}, [tile] { return std::optional(tile().row.dot); });
    auto* circle =
        new ZVCallCircle(true, 28, 13, rowField(&ZVContactRowModel::callLabel), rowField(&ZVContactRowModel::callHint),
                         [&screen, tile] { screen.call(tile().row.id); });
    // The keyboard stops at a tile that can call, and brings its circle in: a row or tile, whose buttons show only
    // while it is hovered, takes the keyboard itself, so that Tab reaches it while they are hidden.
    const std::shared_ptr<Observable<bool>> keyboard = keyboardOnAnyOf({this, circle});
    observe(this, [this, tile] { setFocusPolicy(tile().row.canCall ? Qt::TabFocus : Qt::NoFocus); });
    fadedWhen([this, tile, keyboard] { return (hovered() || keyboard->get()) && tile().row.canCall; }, 180, circle);
    backtabThroughButtons(this, circle, circle);
    // The circle grows from 0.8 to its full size as it fades in, on the fade's own curve, and shrinks as it goes.
    const auto grow = [circle](qreal opacity) { circle->setFaceScale(0.8 + 0.2 * opacity); };
    auto* fade = static_cast<QGraphicsOpacityEffect*>(circle->graphicsEffect());
    grow(fade->opacity());
    connect(fade, &QGraphicsOpacityEffect::opacityChanged, circle, grow);
    // The call circle lies over the avatar's top-trailing corner, ten points out and eight up; the corner view
    // leaves that much room around the avatar, and the tile's top padding gives the eight points back.
    auto* corner = new View;
    corner->setFixedSize(56 + 2 * 10, 56 + 8);
    avatar->setParent(corner);
    avatar->move(10, 8);
    circle->setParent(corner);
    circle->move(10 + 56 - 28 + 10, 0);
    auto* name = text(rowField(&ZVContactRowModel::name), Font{13, QFont::Medium}, CX::text);
    name->aligned(Qt::AlignHCenter);
    auto* when = text([tile] { return tile().when; }, Font{11}, CX::label);
    when->aligned(Qt::AlignHCenter);
    // The date sits four points closer to the name than the stack's spacing.
    setLayout(column({.spacing = 8, .padding = {0, 12 - 8, 0, 10}, .align = Qt::AlignHCenter},
                     {aligned(corner, Qt::AlignHCenter), box(column({.spacing = 8 - 4}, {name, when}))}));
    setFixedWidth(104);
}

ContactRowView::ContactRowView(Live<ZVContactRowModel> row, ZVContactsScreen& screen, QWidget* parent)
    : ZVHoverPanel(
          10,
          [&screen, row](bool hovered) {
              return hovered || screen.menuFor.get() == row().id ? CX::hover : ZVColor::clear;
          },
          nullptr, parent) {
    const auto field = [row](auto member) { return [row, member] { return row().*member; }; };
    auto* avatar = new ZVContactsKit::ZVContactAvatar(
        field(&ZVContactRowModel::initial), field(&ZVContactRowModel::palette), {.size = 36, .font = 13, .dotSize = 10},
        [row] { return std::optional(row().dot); });
    View* avatarCell = box(::zv::row({}, {avatar, stretch()}));
    avatarCell->setFixedWidth(40);
    auto* name = text(field(&ZVContactRowModel::name), Font{14, QFont::Medium}, CX::text);
    auto* sub = text(field(&ZVContactRowModel::sub), Font{12}, [row] { return ZVRGB(rgb(row().subTone)); });
    auto* circle = new ZVCallCircle(field(&ZVContactRowModel::canCall), 34, 14, field(&ZVContactRowModel::callLabel),
                                    field(&ZVContactRowModel::callHint), [&screen, row] { screen.call(row().id); });
    const auto menuOpen = [&screen, row] { return screen.menuFor.get() == row().id; };
    auto* more = new RoundAction(
        34, CX::chip,
        [](QPainter& painter, const QRectF& rect, bool) {
            paintSymbol(painter, rect, "ellipsis", 14, CX::dim, QFont::Bold);
        },
        textOf(screen, K::more),
        [&screen, row, menuOpen] { screen.menuFor = menuOpen() ? std::nullopt : std::optional(row().id); });
    Popover::attach(more,
                    {menuOpen,
                     [&screen, row](bool open) {
                         if (open) {
                             screen.menuFor = row().id;
                         } else if (screen.menuFor.get() == row().id) {
                             screen.menuFor = std::nullopt;
                         }
                     }},
                    [&screen, row] { return new ZVContactMenuView(row().id, screen); });
    View* actions = box(::zv::row({.spacing = 8, .align = Qt::AlignVCenter}, {circle, more}));
    QSizePolicy keep = actions->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    actions->setSizePolicy(keep);
    // The keyboard stops at the row, and brings its buttons in.
    setFocusPolicy(Qt::TabFocus);
    const std::shared_ptr<Observable<bool>> keyboard = keyboardOnAnyOf({this, circle, more});
    fadedWhen([this, menuOpen, keyboard] { return hovered() || menuOpen() || keyboard->get(); }, 150, actions);
    backtabThroughButtons(this, actions, more);
    setLayout(::zv::row({.spacing = 14, .padding = pad(12, 0), .align = Qt::AlignVCenter},
                        {avatarCell, grow(box(column({.spacing = 2}, {name, sub}))), actions}));
    setFixedHeight(56);
    followName([row] { return row().name + ", " + row().sub; });
    follow(menuOpen);
}

// The start view and its parts -----------------------------------------------------------------------------------

ZVSearchField::ZVSearchField(Binding<QString> text, LiveText placeholder, std::optional<int> width, int height,
                             ZVRGB fill, ZVRGB stroke, QWidget* parent)
    : Panel(Plate{8, fill, stroke}, nullptr, parent),
      editor_(boundEditor(std::move(text), placeholder, placeholder, Font{13})) {
    setLayout(row({.spacing = 8, .padding = pad(10, 0), .align = Qt::AlignVCenter},
                  {new SymbolView("magnifyingglass", Font{12, QFont::DemiBold}, CX::label), grow(editor_)}));
    if (width) setFixedWidth(*width);
    setFixedHeight(height);
    setFocusProxy(editor_);
}

ZVSectionCaption::ZVSectionCaption(LiveText text, QWidget* parent)
    : Label([text] { return text().toUpper(); }, Font{12}.tracked(0.72), CX::label, parent) {}

ZVStudioLead::ZVStudioLead(Live<ZVContactsText> text, Action action, QWidget* parent) : View(parent) {
    auto* label =
        box(row({.spacing = 10, .padding = pad(22, 0), .align = Qt::AlignVCenter},
                {new SymbolView("plus", Font{15, QFont::Bold}, CX::onCopper),
                 new Label([text] { return text()(K::newSession); }, Font{15, QFont::DemiBold}, CX::onCopper)}));
    auto* button = new Button(Plate{kCapsule, CX::copper}, column({}, {label}), std::move(action));
    button->followName([text] { return text()(K::newSession); });
    button->setFixedHeight(44);
    setLayout(row({.spacing = 16, .align = Qt::AlignVCenter},
                  {button, new Label([text] { return text()(K::newSessionHint); }, Font{14}, CX::dim), stretch()}));
}

ZVArtistLead::ZVArtistLead(Live<ZVContactsText> text, Binding<QString> link, Action join, QWidget* parent)
    : View(parent),
      editor_(boundEditor(
          std::move(link), [text] { return text()(K::pasteLink); }, [text] { return text()(K::sessionLink); },
          Font{14})) {
    connect(editor_, &QLineEdit::returnPressed, this, [join] { callHost(join); });
    auto* field = new Panel(Plate{kCapsule, CX::field, CX::fieldStroke},
                            row({.spacing = 10, .padding = pad(16, 0), .align = Qt::AlignVCenter},
                                {new SymbolView("link", Font{14, QFont::DemiBold}, CX::label), grow(editor_)}));
    field->setFixedHeight(44);
    field->setFocusProxy(editor_);
    auto* joinLabel = new Label([text] { return text()(K::join); }, Font{15, QFont::DemiBold}, CX::onCopper);
    joinLabel->fixed();
    auto* button = new Button(Plate{kCapsule, CX::copper}, row({.padding = pad(22, 0)}, {joinLabel}), join);
    button->followName([text] { return text()(K::join); });
    button->setFixedHeight(44);
    setLayout(row({.spacing = 12, .align = Qt::AlignVCenter}, {grow(field), button}));
}

namespace {

/// The studio's recent performers, as tiles above the contacts; hidden while there are none.
QWidget* recentsSection(ZVContactsScreen& screen) {
    ZVContactsScreen* model = &screen;
    std::function<std::vector<ZVRecentTile>()> tiles = [model] { return model->recents(); };
    std::function<QString(const ZVRecentTile&)> tileID = [](const ZVRecentTile& tile) { return tile.row.id; };
    View* strip = keyedColumn<ZVRecentTile>(
        {.spacing = 6}, tiles, tileID,
        [model](const auto& cache, const QString& id) { return new RecentTileView(entryFor(cache, id), *model); },
        true);
    QWidget* recents = shownWhen(
        [model] { return !model->recents().empty(); },
        box(column({.spacing = 10}, {new ZVSectionCaption(textOf(screen, K::recents)),
                                     aligned(box(row({.padding = {-14, 0, 0, 0}}, {strip})), Qt::AlignLeft)})));
    static_cast<View*>(recents)->followName(textOf(screen, K::recents));
    return recents;
}

/// The list of contacts under its caption, with the studio's search beside the caption.
QWidget* contactsSection(ZVContactsScreen& screen, bool studio) {
    ZVContactsScreen* model = &screen;
    std::function<std::vector<ZVContactRowModel>()> rows = [model] { return model->rows(); };
    std::function<QString(const ZVContactRowModel&)> rowID = [](const ZVContactRowModel& row) { return row.id; };
    View* list = keyedColumn<ZVContactRowModel>({}, rows, rowID, [model](const auto& cache, const QString& id) {
        return new ContactRowView(entryFor(cache, id), *model);
    });
    QWidget* search = studio ? new ZVSearchField(bindTo(screen.search), textOf(screen, K::search), 220, 30, CX::field,
                                                 CX::fieldStroke)
                             : nullptr;
    // Signed out, as with nobody added yet, the caption stands alone: the page has no layout of its own for either,
    // and the idle screen shows it to a performer who is signed out all the same.
    View* contacts = box(
        column({.spacing = 8}, {box(row({}, {new ZVSectionCaption(textOf(screen, K::contacts)), stretch(), search})),
                                box(column({.padding = {-12, 0, -12, 0}}, {list}))}));
    contacts->followName(textOf(screen, K::contacts));
    return contacts;
}

/// The sheet of an outgoing call, over the page. It keeps showing the last call while it fades out.
QWidget* callSheetLayer(ZVContactsScreen& screen) {
    ZVContactsScreen* model = &screen;
    std::function<std::optional<ZVCallSheetModel>()> sheetNow = [model] { return model->callSheet(); };
    auto lastSheet = std::make_shared<ZVCallSheetModel>();
    return fadedWhen([sheetNow] { return sheetNow().has_value(); }, 220,
                     new ZVCallSheetView(
                         [sheetNow, lastSheet] {
                             if (auto now = sheetNow()) *lastSheet = *now;
                             return *lastSheet;
                         },
                         screen));
}

/// The banner of an incoming call, at the top edge. It keeps showing the last call while it moves out.
QWidget* incomingBannerLayer(ZVContactsScreen& screen) {
    ZVContactsScreen* model = &screen;
    auto lastBanner = std::make_shared<ZVIncomingBannerModel>();
    return new BannerSlot([model] { return model->banner().has_value(); },
                          [model] {
                              auto now = model->banner();
                              return now ? now->callID : QString();
                          },
                          new ZVIncomingBannerView(
                              [model, lastBanner] {
                                  if (auto now = model->banner()) *lastBanner = *now;
                                  return *lastBanner;
                              },
                              screen),
                          14);
}

/// The nearest of `widget` and its ancestors that can take the keyboard: a row's buttons hide once the keyboard has
/// left them, and the row then takes it for them.
QWidget* takerOf(QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) != 0) return widget;
    }
    return nullptr;
}

/// While the call sheet shows, Tab and Shift+Tab in its window go round the controls that lie outside the page
/// beneath it: the sheet's own and the window's header. The page itself is left as it is, so that it shows beneath the
/// scrim as it did, and as it will again.
class PassOverPage : public QObject {
public:
    PassOverPage(QWidget& page, QWidget& sheet) : QObject(&sheet), page_(page), sheet_(sheet) {
        sheet.installEventFilter(this);
    }

    void sheetShown(bool shown) {
        shown_ = shown;
        watchWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window made for the sheet after it came watches from when the sheet shows in it.
        if (watched == &sheet_) {
            if (event->type() == QEvent::Show) watchWindow();
            return false;
        }
        // A key reaches its window first, and only once there.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        if (!shown_ || !sheet_.isVisible() || watched != window_.data()) return false;
        const auto* press = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = press->modifiers();
        const bool forward = press->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
        const bool back = press->key() == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
        if (!forward && !back) return false;
        // Taken as an override, it reaches no shortcut of the window, and comes back as the press.
        event->accept();
        if (event->type() == QEvent::KeyPress) moveFocus(forward);
        return true;
    }

private:
    void moveFocus(bool forward) const {
        QWidget* window = sheet_.window();
        QWidget* from = window->focusWidget() ? window->focusWidget() : window;
        QWidget* next = from;
        // The window's order of focus is a ring through every widget in it.
        for (int steps = 0; steps < 10'000; ++steps) {
            next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
            if (!next || next == from) return;
            if (next->window() == window && next->isVisible() && next->isEnabled() &&
                (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && next != &page_ && !page_.isAncestorOf(next)) {
                ZVKeyboardFocusCue::shared().handle(ZVKeyboardFocusCue::Input::tab);
                return next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            }
        }
    }

    /// Watches the keys of the sheet's window while the sheet shows. It watches that window alone, not the whole
    /// application, so that what lies over the sheet and watches the application, as a card with its own round of
    /// Tab does, hears them first.
    void watchWindow() {
        QWindow* now = shown_ ? sheet_.window()->windowHandle() : nullptr;
        if (now == window_) return;
        if (window_) window_->removeEventFilter(this);
        window_ = now;
        if (window_) window_->installEventFilter(this);
    }

    QWidget& page_;
    QWidget& sheet_;
    bool shown_ = false;
    QPointer<QWindow> window_;
};

/// The call sheet is modal over the page, to the keyboard as to the pointer: while it shows, nothing behind it takes
/// the keyboard, which goes to the sheet's first button; once it goes, the keyboard returns to where it was.
void keepKeyboardOnSheet(ZVContactsScreen& screen, QWidget* page, QWidget* sheet) {
    ZVContactsScreen* model = &screen;
    auto* keys = new PassOverPage(*page, *sheet);
    auto before = std::make_shared<QPointer<QWidget>>();
    observe(sheet, [model, sheet, keys, before] {
        const bool shown = model->callSheet().has_value();
        untracked([&] {
            QWidget* now = QApplication::focusWidget();
            if (shown && !*before && now && !sheet->isAncestorOf(now)) *before = now;
            keys->sheetShown(shown);
        });
        // Queued, so that the sheet's buttons are shown or hidden for its phase first.
        QMetaObject::invokeMethod(
            sheet,
            [sheet, before, shown] {
                QWidget* now = QApplication::focusWidget();
                if (!shown) {
                    QWidget* back = takerOf(*before);
                    *before = nullptr;
                    if (back && (!now || sheet->isAncestorOf(now))) back->setFocus(Qt::OtherFocusReason);
                    return;
                }
                if (now && sheet->isAncestorOf(now) && now->isVisible()) return;
                const auto inside = sheet->findChildren<QWidget*>();
                const auto first = std::ranges::find_if(inside, [](QWidget* widget) {
                    return widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) != 0;
                });
                if (first != inside.end()) (*first)->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    });
}

/// The start view's page: 760 points wide wherever the window holds that with a margin of 20 on either side. In a
/// narrower window the margins keep their 20 and the page gives way, its link field narrowing, so that the join
/// button stays whole inside the window.
class StartPage : public View {
public:
    StartPage() { setMaximumWidth(kWidth); }

    [[nodiscard]] QSize sizeHint() const override { return {kWidth, View::sizeHint().height()}; }

private:
    static constexpr int kWidth = 760;
};

} // namespace

ZVContactsStartView::ZVContactsStartView(ZVContactsScreen& screen, QWidget* lead, QWidget* parent) : View(parent) {
    const bool studio = screen.role == ZVContactsRole::studio;
    QWidget* recents = studio ? recentsSection(screen) : nullptr;
    QWidget* contacts = contactsSection(screen, studio);
    auto* page = new StartPage;
    page->setLayout(column({.spacing = 26}, {lead, recents, contacts, stretch()}));
    auto* sheet = callSheetLayer(screen);
    auto* banner = incomingBannerLayer(screen);
    keepKeyboardOnSheet(screen, page, sheet);
    setLayout(layers({box(column({.padding = {20, 30, 20, 0}}, {aligned(page, Qt::AlignTop | Qt::AlignHCenter)})),
                      sheet, aligned(banner, Qt::AlignTop | Qt::AlignHCenter)}));
}

// The header button and its pop-over -----------------------------------------------------------------------------

ZVContactsHeaderButton::ZVContactsHeaderButton(ZVContactsScreen& screen, QWidget* parent)
    : Button({}, parent), screen_(screen) {
    setAction([this] { open_ = !open_.get(); });
    setFixedSize(32, 32);
    followName(textOf(screen, K::contactsButton));
    follow([this] { return open_.get(); });
    Popover::attach(this, bindTo(open_), [this] { return new ZVContactsPopover(screen_); });
}

Accessibility ZVContactsHeaderButton::accessibility() {
    Accessibility described = Button::accessibility();
    described.value = open_.get() ? screen_.text.get().expanded() : QString();
    return described;
}

Shape ZVContactsHeaderButton::focusShape() const {
    return Shape::circle(bounds().center(), 32);
}

void ZVContactsHeaderButton::paint(QPainter& painter) {
    const bool open = open_.get();
    fillShape(painter, focusShape(), open ? CX::menuHover : CX::chip);
    paintSymbol(painter, bounds(), "person.2", 13, open ? CX::cream : CX::dim, QFont::Medium);
}

ZVContactsPopover::ZVContactsPopover(ZVContactsScreen& screen, QWidget* parent)
    : Panel(Plate{0, CX::menuBG}, nullptr, parent) {
    ZVContactsScreen* model = &screen;
    std::function<std::vector<ZVContactRowModel>()> rows = [model] { return model->rows(); };
    std::function<QString(const ZVContactRowModel&)> rowID = [](const ZVContactRowModel& row) { return row.id; };
    View* list = keyedColumn<ZVContactRowModel>({}, rows, rowID, [model](const auto& cache, const QString& id) {
        const auto row = entryFor(cache, id);
        const auto field = [row](auto member) { return [row, member] { return row().*member; }; };
        auto* avatar = new ZVContactsKit::ZVContactAvatar(
            field(&ZVContactRowModel::initial), field(&ZVContactRowModel::palette),
            {.size = 32, .font = 12, .dotSize = 9, .ring = CX::menuBG}, [row] { return std::optional(row().dot); });
        auto* name = text(field(&ZVContactRowModel::name), Font{13, QFont::Medium}, CX::text);
        auto* sub = text(field(&ZVContactRowModel::sub), Font{11}, [row] { return ZVRGB(rgb(row().subTone)); });
        auto* circle =
            new ZVCallCircle(field(&ZVContactRowModel::canCall), 30, 12, field(&ZVContactRowModel::callLabel),
                             field(&ZVContactRowModel::callHint), [model, row] { model->call(row().id); });
        View* line = box(::zv::row({.spacing = 12, .padding = pad(10, 0), .align = Qt::AlignVCenter},
                                   {avatar, grow(box(column({.spacing = 1}, {name, sub}))), circle}));
        line->setFixedHeight(48);
        return line;
    });
    auto* search = new ZVSearchField(bindTo(screen.search), textOf(screen, K::search), std::nullopt, 30, CX::field,
                                     CX::menuStroke);
    setLayout(column({.padding = pad(10)}, {search, space(6), list}));
    setFixedWidth(300);
}

} // namespace zv
