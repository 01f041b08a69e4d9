#include "ui/kit/chrome/device_banner.h"

#include "ui/kit/design/button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/symbols.h"

#include <QGuiApplication>
#include <QScreen>

namespace zv {
namespace {

using ZVColor::white;

constexpr int kCardWidth = 320;
constexpr int kLostHeight = 76;
constexpr int kBackHeight = 44;
constexpr int kScreenMargin = 12;
constexpr Plate kCardPlate{12, ZVRGB(0x212121, 0.96), white.opacity(0.12), 0.5};
constexpr ZVRGB kLostTint{0xFF9F0A};
constexpr ZVRGB kBackTint{0x32D74B};

void presentAtTopRight(QWidget* panel) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        panel->move(room.x() + room.width() - panel->width() - kScreenMargin, room.y() + kScreenMargin);
    }
    panel->show();
}

/// A window that the window manager does not manage: only that stays on every desktop and never gets the focus.
QWidget* makePanel() {
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    return panel;
}

QWidget* textButton(const QString& title, const Font& font, const ZVRGB& color, Action action) {
    auto* button =
        new Button(Plate{}, row({}, {(new Label(title, font, color))->aligned(Qt::AlignHCenter)}), std::move(action));
    button->setAccessibleName(title);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ZVDeviceBanner::ZVDeviceBanner(Clock& clock) : present(presentAtTopRight), clock_(clock) {}

ZVDeviceBanner::~ZVDeviceBanner() {
    close();
}

void ZVDeviceBanner::notice(const std::optional<QString>& deviceInUse, const std::optional<QString>& device,
                            const Loc& loc, Action openSettings, Action dismiss) {
    if (!deviceInUse) {
        if (kind_ == Kind::lost) show(Kind::back, loc.back(lostDevice_), {});
        return;
    }
    lostDevice_ = device.value_or(lostDevice_);
    const auto followLink = [dismiss, openSettings] {
        callHost(dismiss);
        callHost(openSettings);
    };
    show(Kind::lost, loc.lost(lostDevice_, *deviceInUse), followLink, dismiss);
}

void ZVDeviceBanner::show(Kind kind, const Texts& texts, Action openSettings, Action closed) {
    onLink_ = std::move(openSettings);
    onClose_ = std::move(closed);
    kind_ = kind;

    const bool isNew = !panel_;
    if (isNew) {
        panel_ = makePanel();
        panel_->installEventFilter(this);
    } else {
        card_->hide();
        card_->deleteLater();
    }
    card_ = makeCard(kind, texts);
    card_->setParent(panel_);
    card_->show();
    panel_->setFixedSize(card_->size());
    // Without a compositor the corners would be black.
    panel_->setMask(Shape{card_->rect(), kCardPlate.radius - 1}.path().toFillPolygon().toPolygon());
    if (isNew) present(panel_);
    arm(kind == Kind::lost ? lostSeconds : backSeconds);
}

QWidget* ZVDeviceBanner::makeCard(Kind kind, const Texts& texts) {
    const bool lost = kind == Kind::lost;
    auto* card = sized(kCardWidth, lost ? kLostHeight : kBackHeight, new Panel(kCardPlate));
    card->setAccessibility({.role = QAccessible::Notification});
    card->setAccessibleName(texts.title);
    const auto place = [card](QWidget* piece, const QRect& frame) {
        piece->setParent(card);
        piece->setFixedSize(frame.size());
        piece->move(frame.topLeft());
    };

    place(new SymbolView(lost ? "headphones" : "checkmark.circle", Font{18}, lost ? kLostTint : kBackTint),
          {14, lost ? 14 : 10, 24, 24});
    place(new Label(texts.title, ZVFont::bodyStrong, white.opacity(0.95)), {50, lost ? 12 : 13, 234, 18});
    if (!lost) return card;

    const auto press = [banner = QPointer(this)](void (ZVDeviceBanner::*pressed)()) {
        return [banner, pressed] {
            if (banner && banner->isShown()) (banner->*pressed)();
        };
    };
    place(new Label(texts.line, ZVFont::small, white.opacity(0.65)), {50, 32, 234, 18});
    place(textButton(texts.link, ZVFont::small, ZVPalette::copper, press(&ZVDeviceBanner::pressedLink)),
          {46, 51, ZVFont::small.width(texts.link) + 8, 18});
    place(textButton("×", Font{16}, white.opacity(0.5), press(&ZVDeviceBanner::pressedClose)), {290, 8, 22, 22});
    return card;
}

void ZVDeviceBanner::arm(double seconds) {
    dismissal_ = clock_.after(seconds, [this] { close(); });
}

void ZVDeviceBanner::close() {
    dismissal_.cancel();
    kind_.reset();
    hovering_ = false;
    if (!panel_) return;
    panel_->removeEventFilter(this);
    panel_->hide();
    panel_->deleteLater();
    panel_ = nullptr;
}

void ZVDeviceBanner::pressedLink() {
    close();
    callHost(onLink_);
}

void ZVDeviceBanner::pressedClose() {
    close();
    callHost(onClose_);
}

bool ZVDeviceBanner::eventFilter(QObject*, QEvent* event) {
    if (kind_ != Kind::lost) return false;
    if (event->type() == QEvent::Enter) {
        hovering_ = true;
        dismissal_.cancel();
    } else if (event->type() == QEvent::Leave && std::exchange(hovering_, false)) {
        arm(afterHoverSeconds);
    }
    return false;
}

} // namespace zv
