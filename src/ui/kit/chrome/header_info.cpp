#include "ui/kit/chrome/header_info.h"

#include "ui/kit/controls/cards.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"

namespace zv {
namespace {

using Level = ZVHeaderInfo::Level;

constexpr ZVRGB kWarningInk{0xE8B86A};
constexpr ZVRGB kErrorInk{0xF08A7A};
constexpr double kLeastScale = 0.85;

ZVHeaderInfo atLevel(ZVHeaderInfo info, Level level) {
    info.level = level;
    return info;
}

QString joinPresent(QStringList parts, const QString& separator) {
    parts.removeAll(QString());
    return parts.join(separator);
}

QString summary(const ZVHeaderInfo& info, const QString& separator) {
    return info.help.value_or(joinPresent({info.line1, info.line2}, separator));
}

ZVRGB headlineInk(Level level) {
    if (level == Level::normal) return ZVVantrell::text;
    return level == Level::warning ? kWarningInk : kErrorInk;
}

} // namespace

ZVHeaderInfo ZVHeaderInfoRules::resolve(const std::optional<ZVHeaderInfo>& serverDown,
                                        const std::optional<ZVHeaderInfo>& warning,
                                        const std::optional<ZVHeaderInfo>& videoPaused, const ZVHeaderInfo& normal) {
    if (serverDown) return atLevel(*serverDown, Level::error);
    if (warning) return atLevel(*warning, Level::warning);
    if (videoPaused) return atLevel(*videoPaused, Level::warning);
    return atLevel(normal, Level::normal);
}

ZVHeaderInfo ZVHeaderInfoRules::twoLines(const QString& text) {
    constexpr QStringView kDash = u" — ";
    const qsizetype dash = text.indexOf(kDash);
    if (dash < 0) return {.line1 = text};
    return {.line1 = text.first(dash), .line2 = text.sliced(dash + kDash.size()), .help = text};
}

QString ZVHeaderInfoRules::join(const QStringList& parts) {
    return joinPresent(parts, " · ");
}

ZVHeaderInfoView::ZVHeaderInfoView(Live<ZVHeaderInfo> info, QWidget* parent) : View(parent) {
    setFixedSize(kSize);
    observe(this, [this, info = std::move(info)] { info_ = info(); });
    followName([this] { return summary(info_(), ". "); });
    followHelp([this] { return summary(info_(), "\n"); });

    auto* dot = new ZVDot([this] { return info_->level == Level::error ? ZVPalette::red : kWarningInk; });
    auto* first = new Label([this] { return info_->line1; }, Font{14, QFont::DemiBold},
                            [this] { return headlineInk(info_->level); });
    auto* second = new Label([this] { return info_->line2; }, ZVFont::small.numbers(), ZVVantrell::textDim);

    const auto buttonTitle = [this] { return info_->button.value_or(QString()); };
    auto* button = new Button(Plate{}, row({}, {new Label(buttonTitle, Font{12, QFont::DemiBold}, ZVVantrell::copper)}),
                              [this] { callHost(environment().zvHeaderAction); });
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    button->followName(buttonTitle);

    shownWhen([this] { return info_->level != Level::normal; }, dot);
    shownWhen([this] { return info_->button.has_value(); }, button);
    // A lone first line stands in the middle, level with the logo and the dot.
    shownWhen([this] { return !info_->button && !info_->line2.isEmpty(); }, second);
    QLayout* lines = column(
        {.spacing = 2}, {stretch(), first->shrinkTo(kLeastScale), second->shrinkTo(kLeastScale), button, stretch()});
    setLayout(row({.spacing = 10}, {dot, grow(lines)}));
}

Accessibility ZVHeaderInfoView::accessibility() {
    return {.role = QAccessible::StaticText, .hidesChildren = !info_.peek().button};
}

} // namespace zv
