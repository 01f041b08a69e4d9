#include "ui/kit/chrome/session_time.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"

namespace zv {

ZVSessionTime::ZVSessionTime(LiveText text, LiveText label, bool divider, QWidget* parent) : View(parent) {
    QWidget* rule = divider ? verticalRule(20, ZVVantrell::lineStrong) : nullptr;
    setLayout(row({.spacing = 16}, {rule, new Label(text, font, ink)}));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName([text, label] { return QString(label() + ' ' + text()); });
    followHelp(label);
}

} // namespace zv
