#include "ui/kit/link/net_badge.h"

#include "base/language/kit_catalog.h"
#include "ui/kit/controls/plate_button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/popover.h"
#include "ui/kit/link/awdl_prompts.h"

namespace zv {
namespace {

constexpr double kRingWidth = 1.5;
constexpr int kPopoverWidth = 280;
constexpr double kPopoverRadius = 12;

PlateButton::Look buttonLook(const Plate& plate, const ZVRGB& ink) {
    return {.plate = plate, .font = {12, QFont::Medium}, .ink = ink, .padding = pad(10, 5), .height = -1, .lines = 2};
}

} // namespace

ZVNetBadgeMark::ZVNetBadgeMark(QWidget* parent) : View(parent) {
    setFixedSize(size, size);
    setOverflow(2);
    setAccessibility({.hidden = true});
}

void ZVNetBadgeMark::paint(QPainter& painter) {
    const Shape disc{bounds(), kCapsule};
    fillShape(painter, disc.inset(-kRingWidth), ZVVantrell::bg);
    fillShape(painter, disc, ZVVantrell::amber);
    paintText(painter, bounds(), mark, Font{9, QFont::ExtraBold}, ZVVantrell::bg);
}

ZVNetBadgePopover::ZVNetBadgePopover(const Live<ZVLang>& lang, Action onOpen, Action onOffer, const Live<bool>& offered,
                                     QWidget* parent)
    : Panel(Plate{kPopoverRadius, ZVVantrell::card}, nullptr, parent) {
    std::vector<LayoutItem> items{new WrappingText([lang] { return text(lang()); }, ZVFont::small, ZVVantrell::text)};
    if (onOpen) {
        items.emplace_back(new PlateButton([lang] { return button(lang()); },
                                           buttonLook({6, ZVVantrell::selection}, ZVVantrell::onSelection),
                                           std::move(onOpen)));
    }
    if (onOffer) {
        const auto outlined = buttonLook({6, ZVColor::clear, ZVVantrell::textDim.opacity(0.6)}, ZVVantrell::text);
        items.emplace_back(
            shownWhen(offered, new PlateButton([lang] { return offer(lang()); }, outlined, std::move(onOffer))));
    }
    setLayout(column({.spacing = 10, .padding = pad(12)}, items));
    setFixedWidth(kPopoverWidth);
}

QString ZVNetBadgePopover::text(ZVLang lang) {
    return ZVKitCatalog::text("link.awdl.text", lang);
}

QString ZVNetBadgePopover::button(ZVLang lang) {
    return ZVKitCatalog::text("link.awdl.button", lang);
}

QString ZVNetBadgePopover::offer(ZVLang lang) {
    return ZVAwdlText::t("offer", lang);
}

QString ZVNetBadgePopover::ax(ZVLang lang) {
    return ZVKitCatalog::text("link.awdl.ax", lang);
}

ZVNetBadgeButton::ZVNetBadgeButton(const Live<ZVLang>& lang, const Live<bool>& shown, Action openSettings,
                                   Action onOpened, Action onOffer, const Live<bool>& offered, QWidget* parent)
    : Button({}, parent) {
    setLayout(row({}, {new ZVNetBadgeMark}));
    followName([lang] { return ZVNetBadgePopover::ax(lang()); });
    setAction([this, onOpened = std::move(onOpened)] {
        open_ = !isOpen();
        if (isOpen()) callHost(onOpened);
    });
    observeChange(this, shown, [this](bool isShown) {
        if (!isShown) open_ = false;
    });

    const auto closing = [this](const Action& action) -> Action {
        if (!action) return {};
        return [this, action] {
            open_ = false; // First, since the action may delete the badge.
            action();
        };
    };
    Popover::attach(this, bindTo(open_), [lang, offered, open = closing(openSettings), offer = closing(onOffer)] {
        // A point of margin leaves the pop-over's outline uncovered.
        return box(column({.padding = pad(1)}, {new ZVNetBadgePopover(lang, open, offer, offered)}));
    });
}

ZVNetBadgeButton::~ZVNetBadgeButton() {
    delete findChild<Popover*>(); // While `open_` is still there to be told.
}

} // namespace zv
