#include "ui/kit/link/awdl_prompts.h"

#include "base/language/kit_catalog.h"
#include "ui/kit/controls/plate_button.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/kit/settings/settings_layout.h"

#include <QShortcut>

namespace zv {
namespace {

constexpr int kSheetMargin = 20;
constexpr int kButtonSpacing = 8;
constexpr int kLeastButtonGap = 12;
constexpr Font kNoteFont{11.5};
const PlateButton::Look kStandard{.font = ZVFont::body, .padding = pad(14, 0), .height = 28};
constexpr Plate kProminentPlate{7, ZVVantrell::selection};

using Answer = std::function<void(ZVAwdlAnswer)>;

LiveText text(const char* key, const Live<ZVLang>& lang) {
    return [key, lang] { return ZVAwdlText::t(key, lang()); };
}

Action answering(const Answer& onAnswer, ZVAwdlAnswer answer) {
    return [onAnswer, answer] { callHost(onAnswer, answer); };
}

QLayout* sheetHeader(const Live<ZVLang>& lang, const Live<bool>& needsApproval, Action onOpenApproval) {
    auto* tile = new Panel(Plate{10, ZVVantrell::card},
                           layers({new SymbolView(ZVAwdlText::symbol, Font{26}, ZVVantrell::text)}));
    tile->setAccessibility({.hidden = true});
    View* approval =
        box(row({.spacing = 8}, {grow(new WrappingText(text("approval.text", lang), kNoteFont, ZVVantrell::amber)),
                                 new PlateButton(text("approval.button", lang), {.font = ZVFont::caption, .height = 22},
                                                 std::move(onOpenApproval))}));
    QLayout* words = column({.spacing = 8},
                            {new WrappingText(text("sheet.title", lang), Font{14, QFont::DemiBold}, ZVVantrell::text),
                             new WrappingText(text("sheet.text", lang), ZVFont::small, ZVVantrell::textDim),
                             shownWhen(needsApproval, approval)});
    return row({.spacing = 14}, {aligned(sized(44, 44, tile), Qt::AlignTop), grow(words)});
}

/// The three answers in a row, or in a column where a language's titles are too long for that.
QWidget* answerButtons(const Live<ZVLang>& lang, const Answer& onAnswer) {
    PlateButton::Look prominent = kStandard;
    prominent.plate = kProminentPlate;
    prominent.ink = ZVVantrell::onSelection;
    const std::array titles{text("sheet.notnow", lang), text("sheet.once", lang), text("sheet.always", lang)};
    QBoxLayout* line = row({.spacing = kButtonSpacing},
                           {new PlateButton(titles[0], kStandard, answering(onAnswer, ZVAwdlAnswer::notNow)), stretch(),
                            new PlateButton(titles[1], kStandard, answering(onAnswer, ZVAwdlAnswer::thisSession)),
                            new PlateButton(titles[2], prominent, answering(onAnswer, ZVAwdlAnswer::always))});
    View* buttons = box(line);
    observe(buttons, [line, titles] {
        int needed = 2 * kButtonSpacing + kLeastButtonGap;
        for (const LiveText& title : titles) needed += kStandard.font.width(title()) + 2 * kStandard.padding.left();
        const bool fits = needed <= ZVAwdlSheet::kWidth - 2 * kSheetMargin;
        line->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
        for (int index = 0; index < line->count(); ++index)
            line->itemAt(index)->setAlignment(fits ? Qt::Alignment() : Qt::AlignRight);
    });
    return buttons;
}

} // namespace

QString ZVAwdlText::t(const QString& key, ZVLang lang) {
    return ZVKitCatalog::text("awdl." + key, lang);
}

ZVAwdlSheet::ZVAwdlSheet(const Live<ZVLang>& lang, const Live<bool>& needsApproval,
                         const std::function<void(ZVAwdlAnswer)>& onAnswer, Action onOpenApproval, QWidget* parent)
    : View(parent) {
    setLayout(column({.spacing = 16, .padding = pad(kSheetMargin)},
                     {sheetHeader(lang, needsApproval, std::move(onOpenApproval)), answerButtons(lang, onAnswer)}));
    setFixedWidth(kWidth);
    followName(text("sheet.title", lang));
    new QShortcut(Qt::Key_Escape, this, answering(onAnswer, ZVAwdlAnswer::notNow));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        new QShortcut(key, this, answering(onAnswer, ZVAwdlAnswer::always));
}

ZVAwdlSettingsRow::ZVAwdlSettingsRow(const Live<ZVLang>& lang, const Live<std::optional<ZVAwdlChoice>>& choice,
                                     std::function<void(ZVAwdlChoice)> set, QWidget* parent)
    : View(parent) {
    const Binding<ZVAwdlChoice> selection{[choice] { return choice().value_or(ZVAwdlChoice::ask); }, std::move(set)};
    const std::vector<SettingsChoice<ZVAwdlChoice>> items{{ZVAwdlChoice::always, text("settings.always", lang)},
                                                          {ZVAwdlChoice::ask, text("settings.ask", lang)},
                                                          {ZVAwdlChoice::never, text("settings.never", lang)}};
    const LiveText title = text("settings.title", lang);
    setLayout(column({.spacing = 4}, {new ZVSettingsRow(title, {new ZVSettingsSegment(title, selection, items)}),
                                      new WrappingText(text("settings.note", lang), kNoteFont, ZVVantrell::textDim)}));
}

ZVAwdlPillMark::ZVAwdlPillMark(const Live<ZVLang>& lang, Live<ZVRGB> tint, QWidget* parent) : View(parent) {
    setLayout(row({.spacing = 8}, {verticalRule(14, ZVVantrell::textDim.opacity(0.5)),
                                   new SymbolView(ZVAwdlText::symbol, Font{11, QFont::Medium}, std::move(tint))}));
    setAccessibility({.role = QAccessible::Graphic, .hidesChildren = true});
    followName(text("mark.ax", lang));
    followHelp(text("mark.tip", lang));
}

} // namespace zv
