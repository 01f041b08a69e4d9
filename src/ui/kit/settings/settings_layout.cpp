#include "ui/kit/settings/settings_layout.h"

#include "ui/kit/chrome/quick_help.h"
#include "ui/kit/settings/settings_metrics.h"

namespace zv {
namespace {

QLayout* headerLayout(const ZVSettingsCard::Header& header) {
    constexpr QMargins kPadding(0, 0, 0, 2);
    auto* title = new Label(*header.title, ZVFont::bodyStrong, ZVVantrell::text);
    if (!header.subtitle) return row({.padding = kPadding}, {title});
    if (header.subtitleBelow) {
        auto* subtitle = new WrappingText(*header.subtitle, ZVFont::small, ZVVantrell::textDim);
        return column({.spacing = 2, .padding = kPadding}, {title, subtitle});
    }
    auto* subtitle = new Label(*header.subtitle, ZVFont::small, ZVVantrell::textDim);
    return row({.spacing = 8, .padding = kPadding, .align = Qt::AlignBottom}, {title->fixed(), grow(subtitle)});
}

QWidget* cardHeader(const ZVSettingsCard::Header& header) {
    if (!header.title) return nullptr;
    View* view = box(headerLayout(header));
    view->setAccessibility({.role = QAccessible::Heading, .hidesChildren = true});
    view->followName(
        [header] { return header.subtitle ? (*header.title)() + ", " + (*header.subtitle)() : (*header.title)(); });
    if (header.help) zvQuickHelp(view, *header.title, *header.help);
    return view;
}

QWidget* rowLabel(const LiveText& text, bool alignTop) {
    auto* label = (new WrappingText(text, ZVFont::body, ZVVantrell::textDim))->aligned(Qt::AlignRight);
    if (alignTop) label->setMinimumHeight(ZVSettingsMetrics::controlHeight);
    return label;
}

} // namespace

ZVSettingsCard::ZVSettingsCard(const Header& header, std::vector<LayoutItem> content, QWidget* parent)
    : Panel(kSettingsCardPlate, nullptr, parent) {
    content.insert(content.begin(), cardHeader(header));
    setLayout(column({.spacing = 9, .padding = pad(16, 12)}, content));
}

BesideLabelColumn::BesideLabelColumn(QWidget* label, Qt::Alignment alignment, std::vector<LayoutItem> content,
                                     QWidget* parent)
    : View(parent), label_(sized(ZVSettingsMetrics::labelWidth, -1, label)) {
    // Wrapping text takes the rest of the row by itself; anything else keeps its size.
    const bool wraps = std::ranges::any_of(content, [](const LayoutItem& item) {
        return item.stretch > 0 || (item.widget && item.widget->hasHeightForWidth()) ||
               (item.layout && item.layout->hasHeightForWidth());
    });
    if (!wraps) content.push_back(stretch());
    QBoxLayout* controls = row({.spacing = 10}, content);
    setLayout(
        row({.spacing = ZVSettingsMetrics::labelGap}, {aligned(label, alignment), grow(aligned(controls, alignment))}));
}

void BesideLabelColumn::environmentChanged() {
    label_->setFixedWidth(environment().zvSettingsLabelWidth);
    View::environmentChanged();
}

ZVSettingsRow::ZVSettingsRow(const LiveText& label, std::vector<LayoutItem> content)
    : ZVSettingsRow(label, Options(), std::move(content)) {}

ZVSettingsRow::ZVSettingsRow(const LiveText& label, const Options& options, std::vector<LayoutItem> content,
                             QWidget* parent)
    : BesideLabelColumn(rowLabel(label, options.alignTop), options.alignTop ? Qt::AlignTop : Qt::Alignment(),
                        std::move(content), parent) {
    if (options.help) zvQuickHelp(this, label, *options.help);
}

ZVSettingsIndented::ZVSettingsIndented(const LayoutItem& content, QWidget* parent)
    : BesideLabelColumn(new QWidget, {}, {content}, parent) {}

ZVSettingsHint::ZVSettingsHint(LiveText text, QWidget* parent)
    : WrappingText(std::move(text), ZVFont::small, ZVSettingsColor::hint, parent) {
    spaceLines(2);
}

ZVSettingsLockable::ZVSettingsLockable(Live<bool> locked, const std::vector<LayoutItem>& content, QWidget* parent)
    : View(parent) {
    setLayout(column({.spacing = 12}, content));
    dimWhenDisabled(this);
    enabledWhen([locked = std::move(locked)] { return !locked(); }, this);
}

bool ZVSettingsLockable::event(QEvent* event) {
    // Content that was added later has to dim too.
    if (event->type() == QEvent::EnabledChange || (event->type() == QEvent::LayoutRequest && !isEnabled())) {
        dimWhenDisabled(this);
    }
    return View::event(event);
}

void dimWhenDisabled(QWidget* root) {
    if (auto* view = qobject_cast<View*>(root)) view->setDisabledOpacity(kSettingsDimmed);
    for (View* view : root->findChildren<View*>()) view->setDisabledOpacity(kSettingsDimmed);
}

void replaceWidgets(QLayout* layout, const std::vector<QWidget*>& widgets) {
    while (const std::unique_ptr<QLayoutItem> item{layout->takeAt(0)}) delete item->widget();
    for (QWidget* widget : widgets) {
        const bool hiddenOnPurpose = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        layout->addWidget(widget);
        // Shown now and not a turn later, or the layout would be measured without it in between.
        if (!hiddenOnPurpose && widget->parentWidget()) widget->show();
    }
}

} // namespace zv
