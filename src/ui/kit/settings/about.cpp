#include "ui/kit/settings/about.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/platform.h"
#include "ui/kit/settings/settings_palette.h"

#include <QDesktopServices>

namespace zv {

ZVAboutHeader::ZVAboutHeader(const LiveText& name, const LiveText& version, const std::optional<LiveText>& detail,
                             QWidget* parent)
    : View(parent) {
    constexpr QSize kIconSize(56, 56);
    auto* icon = new Canvas(
        kIconSize, [](QPainter& painter, const QRectF& box) { ZVPlatform::appIcon().paint(&painter, box.toRect()); });
    QLayout* lines =
        column({.spacing = 3}, {new Label(name, Font{16, QFont::DemiBold}, ZVVantrell::text),
                                new Label(version, ZVFont::body, ZVVantrell::textDim),
                                detail ? new Label(*detail, ZVFont::small, ZVSettingsColor::hint) : nullptr});
    setLayout(row({.spacing = 16, .padding = pad(2, 4)}, {icon, grow(aligned(lines, Qt::AlignVCenter))}));
    setAccessibility({.role = QAccessible::StaticText, .hidesChildren = true});
    followName([=] { return name() + ", " + version() + (detail ? ", " + (*detail)() : QString()); });
}

ZVAboutLink::ZVAboutLink(const LiveText& title, const Live<QUrl>& url, QWidget* parent)
    : Button(
          Plate(), row({.padding = pad(2, 0)}, {(new Label(title, ZVFont::small, ZVTabsColor::iconOn))->fixed()}),
          [url] { QDesktopServices::openUrl(url()); }, parent) {
    followName(title);
}

Accessibility ZVAboutLink::accessibility() {
    Accessibility facts = Button::accessibility();
    facts.role = QAccessible::Link;
    return facts;
}

} // namespace zv
