#include "ui/kit/settings/shortcut_rows.h"

#include "ui/kit/design/button.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_metrics.h"

#include <algorithm>

namespace zv::shortcut_rows {
namespace {

using Strings = ZVShortcutsStrings;
using Row = Live<ZVShortcutRowModel>;

constexpr int kColumnGap = 8;
constexpr int kLowestRow = 32;
constexpr int kResetSide = 24;
constexpr QSize kKeyCell(132, 24);
constexpr double kRadius = 7;

template <typename Widget>
Widget* inWorksColumn(const Texts& texts, Widget* widget) {
    observe(widget, [widget, texts] { widget->setFixedWidth(worksWidth(texts())); });
    return widget;
}

QWidget* worksBadge(const Texts& texts, const Row& model) {
    const auto word = [=] { return model().global ? texts().global : texts().app; };
    auto* label =
        new Label(word, ZVFont::caption, [=] { return model().global ? ZVVantrell::copper : ZVVantrell::textDim; });
    const auto outline = [=] {
        return Plate{.radius = kCapsule, .border = model().global ? ZVVantrell::copper : ZVSettingsColor::controlLine};
    };
    auto* badge = new Panel(outline, row({.padding = pad(8, 2)}, {label->fixed()}));
    return inWorksColumn(texts, box(row({}, {aligned(badge, Qt::AlignCenter)})));
}

QWidget* resetButton(const Texts& texts, const Row& model, Action reset) {
    auto* arrow = new SymbolView("arrow.counterclockwise", ZVFont::small, ZVVantrell::copper);
    auto* button = sized(kResetSide, kResetSide, new Button(Plate(), layers({arrow}), std::move(reset)));
    button->followName([=] { return texts().resetRow + ' ' + model().title; });

    QSizePolicy keepsItsColumn = button->sizePolicy();
    keepsItsColumn.setRetainSizeWhenHidden(true);
    button->setSizePolicy(keepsItsColumn);
    return shownWhen([=] { return model().changed; }, button);
}

/// Shows a row's key and, unless it is locked, asks for a new one when clicked.
class KeyCell : public Button {
public:
    KeyCell(Texts texts, Row model, Live<bool> recording, Action record)
        : Button(std::move(record)),
          texts_(std::move(texts)),
          model_(std::move(model)),
          recording_(std::move(recording)) {
        setFixedSize(kKeyCell);
        setDisabledOpacity(1);
        follow(texts_, model_, recording_);
        enabledWhen([this] { return !model_().locked; }, this);
        followName([this] {
            return model_().locked ? QStringList{model_().title, keyText(), texts_().locked}.join(", ")
                                   : model_().title;
        });
    }

    Accessibility accessibility() override {
        if (model_().locked) return {.role = QAccessible::StaticText};
        Accessibility facts = Button::accessibility();
        facts.value = recording_() ? texts_().press : keyText();
        return facts;
    }

private:
    [[nodiscard]] QString keyText() const { return model_().keyText.value_or(texts_().none); }

    void paint(QPainter& painter) override {
        if (model_().locked) return paintLocked(painter);
        const ZVRGB fill = pressedFill(ZVSettingsColor::field);
        if (recording_()) {
            paintPlate(painter, bounds(), {kRadius, fill, ZVVantrell::copper, 1.5});
            paintKey(painter, texts_().press, ZVSettingsColor::keyText);
        } else {
            paintPlate(painter, bounds(), {kRadius, fill, ZVSettingsColor::controlLine});
            paintKey(painter, keyText(), model_().keyText ? ZVVantrell::text : ZVSettingsColor::none);
        }
    }

    /// The lock keeps 6 points after it; the text is centred in all the width before it.
    void paintLocked(QPainter& painter) const {
        constexpr double kLockSize = 10;
        constexpr double kAfterLock = 6;
        const double lockSide = symbolSide(kLockSize);
        const QRectF lock(width() - kAfterLock - lockSide, 0, lockSide, height());
        paintText(painter, QRectF(0, 0, lock.left(), height()), keyText(), ZVFont::body, ZVVantrell::textDim,
                  Qt::AlignHCenter, 0.85);
        paintSymbol(painter, lock, "lock.fill", kLockSize, ZVVantrell::textDim);
    }

    void paintKey(QPainter& painter, const QString& text, const ZVRGB& color) const {
        paintText(painter, bounds().adjusted(4, 0, -4, 0), text, ZVFont::body, color, Qt::AlignHCenter, 0.85);
    }

    Texts texts_;
    Row model_;
    Live<bool> recording_;
};

QLayout* titles(const Row& model) {
    auto* subtitle =
        new WrappingText([=] { return model().subtitle.value_or(QString()); }, ZVFont::caption, ZVSettingsColor::hint);
    return column({.spacing = 2}, {new WrappingText([=] { return model().title; }, ZVFont::body, ZVVantrell::text),
                                   shownWhen([=] { return model().subtitle.has_value(); }, subtitle)});
}

} // namespace

int worksWidth(const ZVShortcutsStrings& strings) {
    constexpr int kPadding = 20;
    constexpr int kNarrowest = 76;
    const Font& font = ZVFont::caption;
    const int widest = std::max({font.width(strings.works), font.width(strings.global), font.width(strings.app)});
    return std::max(widest + kPadding, kNarrowest);
}

View* button(const LiveText& title, bool filled, Action action) {
    const Plate plate =
        filled ? Plate{kRadius, ZVVantrell::selection} : Plate{kRadius, ZVColor::clear, ZVSettingsColor::controlLine};
    auto* label = new Label(title, Font{13, QFont::Medium}, ZVVantrell::text);
    auto* result = new Button(plate, row({.padding = pad(14, 0)}, {label->fixed()}), std::move(action));
    result->followName(title);

    constexpr double kDimmed = 0.55;
    result->setDisabledOpacity(kDimmed);
    label->setDisabledOpacity(kDimmed);
    return sized(-1, ZVSettingsMetrics::controlHeight, result);
}

QWidget* columnHeaders(const Texts& texts) {
    const auto header = [&](QString Strings::* field) {
        return new Label(fieldOf(texts, field), ZVFont::caption, ZVVantrell::textDim);
    };
    return box(
        row({.spacing = kColumnGap, .padding = pad(kInset, 0)},
            {grow(header(&Strings::action)), inWorksColumn(texts, header(&Strings::works)->aligned(Qt::AlignHCenter)),
             space(kResetSide + kColumnGap),
             sized(kKeyCell.width(), -1, header(&Strings::key)->aligned(Qt::AlignHCenter))}));
}

QWidget* actionRow(const Texts& texts, const Row& model, const Live<bool>& recording, const RowActions& actions) {
    QBoxLayout* columns = row({.spacing = kColumnGap},
                              {grow(titles(model)), worksBadge(texts, model), resetButton(texts, model, actions.reset),
                               new KeyCell(texts, model, recording, actions.record)});
    constexpr int kPlainPadding = 3;
    constexpr int kSubtitledPadding = 7;
    columns->addStrut(kLowestRow - 2 * kPlainPadding);
    View* view = box(columns);
    observe(view,
            [=] { columns->setContentsMargins(pad(kInset, model().subtitle ? kSubtitledPadding : kPlainPadding)); });
    return view;
}

QWidget* banner(const Texts& texts, const Live<ZVShortcutConflict>& conflict, Action cancel, Action replace) {
    auto* dot = sized(ZVSize::dot, ZVSize::dot, new Panel(Plate{kCapsule, ZVVantrell::copper}));
    QLayout* lines = column(
        {.spacing = 3}, {new WrappingText(fieldOf(conflict, &ZVShortcutConflict::text), ZVFont::body, ZVVantrell::text),
                         new WrappingText(fieldOf(texts, &Strings::escHint), ZVFont::caption, ZVSettingsColor::hint)});
    QLayout* content =
        row({.spacing = 10, .padding = pad(10)},
            {dot, grow(lines), space(8), button(fieldOf(texts, &Strings::cancel), false, std::move(cancel)),
             shownWhen(fieldOf(conflict, &ZVShortcutConflict::canReplace),
                       button(fieldOf(texts, &Strings::replace), true, std::move(replace)))});
    return box(row({.padding = pad(8, 4)},
                   {new Panel(Plate{8, ZVSettingsColor::field, ZVVantrell::copper.opacity(0.6)}, content)}));
}

} // namespace zv::shortcut_rows
