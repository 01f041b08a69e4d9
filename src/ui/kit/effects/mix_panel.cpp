#include "ui/kit/effects/mix_panel.h"

#include "ui/kit/design/label.h"

#include <QScrollArea>

namespace zv {
namespace {

constexpr double kRadius = 14;
constexpr int kSideMargin = 16;

/// The least height at which the faders of the strips are still good to use.
constexpr int kStripsHeight = 236;
constexpr int kShortStripsHeight = 200;

/// Asks for no more than the least height, and takes all that there is.
class StripRow : public View {
public:
    explicit StripRow(const std::vector<QWidget*>& strips) {
        std::vector<LayoutItem> items;
        items.reserve(strips.size());
        for (QWidget* strip : strips) items.push_back(grow(strip));
        setLayout(row({.spacing = 4}, items));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override {
        return {View::sizeHint().width(), environment().zvShortStrip ? kShortStripsHeight : kStripsHeight};
    }
};

QLayout* presetsWithHint(const ZVMixPanel::Presets& presets, const Live<bool>& isShort) {
    auto* hint = new Label(presets.hint, ZVFont::caption, ZVVantrell::quiet);
    return column({.spacing = 4},
                  {new ZVPresetBar(*presets.pad, presets.labels), shownWhen([isShort] { return !isShort(); }, hint)});
}

} // namespace

ZVMixPanel::ZVMixPanel(const Options& options, QWidget* parent)
    : Panel(Plate{kRadius, options.background.opacity(options.backgroundOpacity), ZVVantrell::lineStrong}, nullptr,
            parent) {
    std::vector<LayoutItem> rows{
        row({.spacing = 8}, {grow(new Label(options.title, ZVFont::title, ZVVantrell::text)), options.trailing})};
    if (options.presets) rows.emplace_back(presetsWithHint(*options.presets, options.isShort));
    rows.emplace_back(options.fx);
    rows.emplace_back(shownWhen([message = options.message] { return !message().isEmpty(); },
                                new WrappingText(options.message, ZVFont::small, ZVVantrell::amber)));
    rows.push_back(options.strips.empty() ? stretch() : grow(new StripRow(options.strips)));
    content_ = box(column({}, rows));
    // A window on a small screen may leave the panel lower than its least height: its content then scrolls, where
    // squeezed it would lay the strips' controls over one another.
    setLayout(column({}, {grow(scrolling(content_))}));
    followName(options.title);

    observe(this, [this, isShort = options.isShort] {
        const bool tight = isShort();
        content_->layout()->setSpacing(tight ? 4 : 6);
        content_->layout()->setContentsMargins(kSideMargin, tight ? 6 : 8, kSideMargin, tight ? 8 : 12);
        untracked([&] { setEnvironment(this, &Environment::zvShortStrip, tight); });
    });
}

QSize ZVMixPanel::sizeHint() const {
    return content_->sizeHint();
}

QSize ZVMixPanel::minimumSizeHint() const {
    return {content_->minimumSizeHint().width(), 0};
}

} // namespace zv
