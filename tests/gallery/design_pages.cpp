#include "support/views/gallery.h"
#include "ui/kit/design/brand.h"
#include "ui/kit/design/icons.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/mic_glyph.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/design/scribble.h"
#include "ui/kit/design/symbol_table.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/design/wait_indicator.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>

namespace zv {
namespace {

GALLERY_PAGE(Design, Brand) {
    auto* light = new Panel(Plate{12, ZVBrandColor::creamOnDark},
                            row({.padding = pad(16)}, {new ZVBrandHeader(VantrellProduct::studio, "", 28)}));
    setEnvironment(light, &Environment::colorScheme, ColorScheme::light);
    page.section("Lock-up", {new ZVBrandHeader(VantrellProduct::artist, "", 44), new ZVBrandMark(64)});
    page.section("Small and light", {new ZVBrandHeader(VantrellProduct::artist, "", 18), light});

    std::vector<LayoutItem> icons;
    for (const ZVIcon icon : allIcons()) icons.emplace_back(new ZVIconView(icon));
    page.section("Icons", icons);
    page.section("Marks", {new ZVLatchBadge(22), new ZVWaitIndicator(ControlSize::mini),
                           new ZVWaitIndicator(ControlSize::small), new ZVWaitIndicator(ControlSize::regular)});

    auto* symbols = new QGridLayout;
    symbols->setSpacing(18);
    for (int index = 0; const SymbolEntry& symbol : kSymbolTable) {
        symbols->addWidget(new SymbolView(symbol.name, Font{16}), index / 20, index % 20);
        ++index;
    }
    page.section("Symbols", {symbols});
}

GALLERY_PAGE(Design, Text) {
    const QString sentence = page.text("The take is safe on this computer until the producer confirms it.",
                                       "Дубль хранится на этом компьютере, пока продюсер не подтвердит его.");
    const QString word = page.text("Second verse 01:11", "Второй куплет 01:11");
    page.section("Fonts",
                 {new Label(word, ZVFont::title), new Label(word), new Label(word, ZVFont::body.numbers()),
                  new Label(word, ZVFont::bodyStrong.numbers()), new Label(word, ZVFont::caption, ZVColor::textDim)});
    page.section("Cut, shrunk, wrapped and limited",
                 {sized(140, -1, new Label(sentence)), sized(105, -1, (new Label(word))->shrinkTo(0.85)),
                  sized(170, -1, new WrappingText(sentence)),
                  sized(130, -1, (new WrappingText(sentence))->limitLines(2))});

    const QString name = page.text("Sora-vin Delmar", "Анна Каренина");
    page.section("Names", {sized(120, -1, new ZVScribbleLabel(name, 1)), sized(80, -1, new ZVScribbleLabel(name, 1)),
                           sized(80, -1, new ZVScribbleLabel(name, 2)), sized(44, -1, new ZVScribbleLabel(name, 1))});
}

GALLERY_PAGE(Design, QtWidgets) {
    const auto embedded = [](QWidget* window) {
        window->setWindowFlags(Qt::Widget);
        window->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return window;
    };
    auto* menu = new QMenu;
    addMenuItem(menu, page.text("Settings…", "Настройки…"), {})->setShortcut(QKeySequence("Ctrl+,"));
    QAction* checked = addMenuItem(menu, page.text("Quick help", "Быстрая справка"), {});
    checked->setCheckable(true);
    checked->setChecked(true);
    menu->addSeparator();
    addMenuItem(menu, "Tom & <b>Jerry</b>", {})->setEnabled(false);
    menu->addMenu(page.text("Camera", "Камера"));
    auto* alert = new QMessageBox(QMessageBox::Warning, {}, page.text("Leave the session?", "Выйти из сессии?"),
                                  QMessageBox::Ok | QMessageBox::Cancel);
    alert->setDefaultButton(QMessageBox::Ok);
    page.section("Menu and alert", {embedded(menu), embedded(alert)});

    auto* bar = new QMenuBar;
    bar->addMenu("ZOLVANE");
    bar->addMenu(page.text("Session", "Сессия"));
    auto* progress = new QProgressBar;
    progress->setValue(40);
    QLineEdit* bare = bareLineEdit();
    bare->setPlaceholderText(page.text("Paste a link", "Вставьте ссылку"));
    page.section("Bars and fields", {bar, new QLineEdit("Sora"), bare, progress,
                                     sized(90, 80, scrolling(new WrappingText(QString("la ").repeated(60))))});
}

} // namespace
} // namespace zv
