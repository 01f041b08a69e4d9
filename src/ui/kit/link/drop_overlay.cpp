#include "ui/kit/link/drop_overlay.h"

#include "ui/kit/controls/plate_button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/wait_indicator.h"

namespace zv {
namespace {

constexpr int kSpinnerFrame = 40;
constexpr int kTextGap = 16;
constexpr int kTextHeight = 56; ///< Of the reason and the countdown together.
static_assert(ZVDropOverlay::hang == kTextGap + kTextHeight);

QWidget* countdown(const LiveText& ends, const Live<ZVLang>& lang, Action onEnd) {
    std::vector<LayoutItem> items{(new Label(ends, ZVFont::small.numbers(), ZVVantrell::textDim))->fixed()};
    if (onEnd) {
        items.emplace_back((new Label("·", ZVFont::small, ZVVantrell::textDim))->fixed());
        items.emplace_back(new PlateButton([lang] { return ZVDropCopy::endNow(lang()); },
                                           {.plate = {}, .ink = ZVVantrell::copper, .padding = {}, .height = -1},
                                           std::move(onEnd)));
    }
    return shownWhen([ends] { return !ends().isEmpty(); }, box(row({.spacing = 6}, items)));
}

} // namespace

ZVDropOverlay::ZVDropOverlay(const Live<std::optional<ZVDropInfo>>& info, ZVLinkRole role, const LiveText& peer,
                             const Live<ZVLang>& lang, Action onEnd, Placement placement, QWidget* parent)
    : View(parent) {
    const Live<Lines> texts = [=] { return lines(info(), role, peer(), lang()); };
    auto* reason = new Label(fieldOf(texts, &Lines::reason), Font{22, QFont::Medium}, ZVVantrell::textDim);
    // One element that holds the reason, the countdown and its button. Assistive technologies here know no mark
    // for an element that updates often: each text that changes tells them so itself, once a second while counting.
    View* block = box(column({.spacing = 10, .align = Qt::AlignHCenter},
                             {shownWhen([texts] { return !texts().reason.isEmpty(); }, reason->fixed()),
                              countdown(fieldOf(texts, &Lines::ends), lang, std::move(onEnd)), stretch()}));
    View* spinner = box(layers({new ZVWaitIndicator(ControlSize::large)}));
    std::vector<LayoutItem> items;
    if (placement == Placement::centred) items = {stretch(), space(hang)};
    items.insert(items.end(), {sized(kSpinnerFrame, kSpinnerFrame, spinner), space(kTextGap),
                               sized(-1, kTextHeight, block), stretch()});
    setLayout(column({.align = Qt::AlignHCenter}, items));
}

ZVDropOverlay::Lines ZVDropOverlay::lines(const std::optional<ZVDropInfo>& info, ZVLinkRole role, const QString& peer,
                                          ZVLang lang) {
    Lines texts;
    if (info && info->reason) texts.reason = ZVDropCopy::reason(*info->reason, role, peer, lang);
    if (info && info->endsIn) texts.ends = ZVDropCopy::ends(*info->endsIn, lang);
    return texts;
}

} // namespace zv
