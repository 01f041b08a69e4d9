#include "ui/kit/design/dark_style.h"

#include "ui/kit/design/symbols.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOption>

namespace zv {
namespace {

/// Less than the painted corner, so that the stepped edge of the mask leaves the border whole.
constexpr int kMenuMaskRadius = 6;

/// "@name;" stands for a colour of the brand palette.
constexpr auto kStyleSheet = R"(
QToolTip { color: @text; background: @well; border: 1px solid @lineStrong; padding: 1px 3px; }

QMenuBar { color: @textDim; background: @bg; padding: 2px 8px; }
QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 6px; }
QMenuBar::item:selected, QMenuBar::item:pressed { color: @text; background: @field; }

QMenu { color: @text; background: @card; border: 1px solid @hTrack; border-radius: 8px; padding: 5px; }
QMenu::item { padding: 5px 20px 5px 10px; border-radius: 5px; }
QMenu::item:selected { color: @onSelection; background: @selection; }
QMenu::item:disabled { color: @quiet; background: transparent; }
QMenu::icon, QMenu::indicator { left: 6px; }
QMenu::separator { height: 1px; margin: 5px 10px; background: @lineStrong; }

QScrollBar { background: transparent; border: none; }
QScrollBar:vertical { width: 10px; }
QScrollBar:horizontal { height: 10px; }
QScrollBar::handle { background: @hTrack; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @quiet; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QLineEdit[frame="true"] { background: @well; border: 1px solid @lineStrong; border-radius: 7px; padding: 5px 8px; }
QLineEdit[frame="true"]:focus { border-color: @copper; }
QLineEdit[frame="false"] { background: transparent; border: none; }

QPushButton { color: @text; background: @field; border: 1px solid @hTrack; border-radius: 8px;
              padding: 7px 16px; min-width: 56px; outline: none; }
QPushButton:default { color: @onSelection; background: @selection; border-color: @selection; }
QPushButton:focus { border-color: @copper; }
QPushButton:pressed { background: @line; }
QPushButton:disabled { color: @quiet; background: @card; border-color: @lineStrong; }

QProgressBar { background: @field; border: none; border-radius: 3px; max-height: 6px; color: transparent; }
QProgressBar::chunk { background: @copper; border-radius: 3px; }

QComboBox { color: @text; background: @field; border: 1px solid @hTrack; border-radius: 7px; padding: 5px 8px; }
QComboBox::drop-down { border: none; }

QMessageBox QLabel#qt_msgbox_label { font-size: 14px; font-weight: 600; min-width: 280px; }

QSplitter::handle { background: transparent; }
QHeaderView::section { color: @textDim; background: @card; border: none; padding: 4px 8px; }
)";

QString styleSheet() {
    QString sheet = kStyleSheet;
    for (const auto& [name, rgb] : ZVVantrell::all) sheet.replace('@' + QString(name) + ';', rgb.color().name() + ';');
    return sheet;
}

QPalette darkPalette() {
    using namespace ZVVantrell;
    QPalette palette(field.color(), bg.color());
    const std::pair<QPalette::ColorRole, ZVRGB> colors[] = {
        {QPalette::WindowText, text},
        {QPalette::Text, text},
        {QPalette::ButtonText, text},
        {QPalette::BrightText, onSelection},
        {QPalette::Base, well},
        {QPalette::AlternateBase, strip},
        {QPalette::Highlight, selection},
        {QPalette::HighlightedText, onSelection},
        {QPalette::ToolTipBase, well},
        {QPalette::ToolTipText, text},
        {QPalette::Link, copper},
        {QPalette::LinkVisited, copper},
        {QPalette::PlaceholderText, quiet},
    };
    for (const auto& [role, rgb] : colors) palette.setColor(role, rgb);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, quiet);
    }
    return palette;
}

/// What a style sheet cannot say.
class DarkStyle : public QProxyStyle {
public:
    DarkStyle() : QProxyStyle("Fusion") {}

    QPalette standardPalette() const override { return darkPalette(); }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* result) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons || hint == SH_UnderlineShortcut || hint == SH_EtchDisabledText)
            return 0;
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(result);
        if (hint == SH_Menu_Mask && mask && option) {
            mask->region = Shape{option->rect, kMenuMaskRadius}.path().toFillPolygon().toPolygon();
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, result);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        constexpr int kAlertIconSide = 36;
        return metric == PM_MessageBoxIconSize ? kAlertIconSide : QProxyStyle::pixelMetric(metric, option, widget);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        constexpr double kAlertSize = 32;
        switch (icon) {
        case SP_MessageBoxInformation: return symbolIcon("info.circle", ZVColor::copper, kAlertSize);
        case SP_MessageBoxQuestion: return symbolIcon("questionmark.circle", ZVColor::copper, kAlertSize);
        case SP_MessageBoxWarning: return symbolIcon("exclamationmark.triangle.fill", ZVColor::amber, kAlertSize);
        case SP_MessageBoxCritical: return symbolIcon("exclamationmark.triangle.fill", ZVColor::red, kAlertSize);
        case SP_DirHomeIcon: return symbolIcon("house", ZVColor::copper);
        case SP_ComputerIcon: return symbolIcon("laptopcomputer");
        case SP_FileIcon: return symbolIcon("doc");
        case SP_FileDialogToParent: return symbolIcon("chevron.up");
        case SP_FileDialogNewFolder: return symbolIcon("folder.badge.plus");
        case SP_FileDialogListView: return symbolIcon("square.grid.2x2");
        case SP_FileDialogDetailedView: return symbolIcon("list.bullet");
        case SP_DirIcon: return symbolIcon("folder", ZVColor::copper);
        case SP_ArrowBack: return symbolIcon("chevron.left");
        case SP_ArrowForward: return symbolIcon("chevron.right");
        case SP_LineEditClearButton: return symbolIcon("xmark", ZVColor::textDim);
        default: return QProxyStyle::standardIcon(icon, option, widget);
        }
    }
};

} // namespace

void applyDarkStyle() {
    QApplication::setStyle(new DarkStyle);
    QApplication::setPalette(darkPalette());
    QApplication::setFont(ZVFont::body);
    QApplication::setFont(ZVFont::small, "QTipLabel");
    qApp->setStyleSheet(styleSheet());
}

} // namespace zv
