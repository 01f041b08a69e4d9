#include "ui/kit/settings/settings_text_field.h"

#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_metrics.h"

#include <QLineEdit>
#include <QPointer>

namespace zv {

QLineEdit* boundLineEdit(LiveText label, Binding<QString> text, LiveText prompt, const ZVRGB& promptColor) {
    QLineEdit* field = bareLineEdit(ZVFont::body, ZVVantrell::text);
    QPalette colors = field->palette();
    colors.setColor(QPalette::PlaceholderText, promptColor);
    colors.setColor(QPalette::Disabled, QPalette::PlaceholderText, promptColor.opacity(kSettingsDimmed));
    colors.setColor(QPalette::Disabled, QPalette::Text, ZVVantrell::text.opacity(kSettingsDimmed));
    field->setPalette(colors);

    const auto showHostText = [field, get = text.get] {
        if (const QString held = get(); held != field->text()) field->setText(held);
    };
    observe(field, showHostText);
    observe(field, [field, label = std::move(label), prompt = std::move(prompt)] {
        field->setAccessibleName(label());
        field->setPlaceholderText(prompt());
    });
    QObject::connect(field, &QLineEdit::textEdited,
                     [alive = QPointer(field), set = text.set, showHostText](QString typed) {
                         callHost(set, typed);
                         if (alive) showHostText();
                     });
    return field;
}

ZVSettingsTextField::ZVSettingsTextField(LiveText label, Binding<QString> text, LiveText prompt, int width,
                                         QWidget* parent)
    : Panel(Plate{6, ZVSettingsColor::field, ZVSettingsColor::controlLine}, nullptr, parent) {
    QLineEdit* field = boundLineEdit(std::move(label), std::move(text), std::move(prompt), ZVSettingsColor::hint);
    // The editor keeps two points of its own on each side.
    setLayout(row({.padding = pad(8, 0)}, {field}));
    setFixedSize(width, ZVSettingsMetrics::controlHeight);
    setFocusProxy(field);
    dimWhenDisabled(this);
}

} // namespace zv
