#include "ui/kit/notepad/zoom_view.h"

#include "ui/kit/design/label.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/notepad/bar_button.h"
#include "ui/kit/notepad/image_cache.h"
#include "ui/kit/notepad/zoom_canvas.h"

#include <QKeyEvent>

namespace zv {
namespace {

constexpr int kButtonHeight = 24;

/// A label that needs more than `width` gets it.
QWidget* pillButton(LiveText label, LiveText help, int width, Action action) {
    auto* text = (new Label(std::move(label), Font{12}, ZVVantrell::text))->fixed();
    QBoxLayout* content = column({}, {row({.padding = pad(4, 0)}, {aligned(text, Qt::AlignCenter)})});
    content->addStrut(width);
    auto* button = new Button(Plate{}, content, std::move(action));
    button->followName(help);
    button->followHelp(help);
    return sized(-1, kButtonHeight, button);
}

} // namespace

ZVNoteZoomView::ZVNoteZoomView(Options options, QWidget* parent)
    : Panel(Plate{.fill = ZVVantrell::strip}, nullptr, parent),
      options_(std::move(options)),
      bitmap_(ZVNoteImageDraw::bitmap(options_.path)),
      model_(bitmap_.isNull() ? QSize(options_.width, options_.height).expandedTo({1, 1}) : bitmap_.size()) {
    auto* canvas = new ZVNoteZoomCanvas(model_, bitmap_);
    canvas->followName(options_.title);
    canvas->setLayout(column({.padding = pad(12)}, {stretch(), aligned(zoomControl(), Qt::AlignHCenter)}));
    setLayout(column({}, {topBar(), horizontalRule(ZVVantrell::line), grow(canvas)}));
    setFocusProxy(canvas);
}

LiveText ZVNoteZoomView::text(QString ZVNoteZoomStrings::* field) const {
    return [this, field] { return options_.strings().*field; };
}

QWidget* ZVNoteZoomView::topBar() {
    auto* back = new Button(Plate{},
                            row({.spacing = 4, .padding = pad(6, 0)},
                                {new SymbolView("chevron.left", Font{11, QFont::DemiBold}, ZVVantrell::textDim),
                                 new Label(options_.title, Font{13}, ZVVantrell::textDim)}),
                            options_.onBack);
    back->followName([this]() -> QString { return options_.strings().back + ' ' + options_.title(); });
    auto* close =
        new NoteGlyphButton(text(&ZVNoteZoomStrings::closeNotepad), {kButtonHeight, kButtonHeight},
                            symbolGlyph("xmark", {10, QFont::Bold}), ZVVantrell::textDim, options_.onCloseNotepad);
    return sized(
        -1, 40,
        box(row({.spacing = 8, .padding = {10, 0, 8, 0}}, {sized(-1, kButtonHeight, back), stretch(8), close})));
}

QWidget* ZVNoteZoomView::zoomControl() {
    auto* percent = new Label([this] { return QString("%1 %").arg(model_.state().percent()); }, Font{11}.numbers(),
                              ZVVantrell::textDim);
    return new Panel(Plate{.radius = 8, .fill = ZVVantrell::bg.opacity(0.9), .border = ZVVantrell::lineStrong},
                     row({.spacing = 2, .padding = pad(6, 3)},
                         {pillButton("−", text(&ZVNoteZoomStrings::zoomOut), 26, [this] { model_.zoomOut(); }),
                          sized(40, -1, percent->aligned(Qt::AlignHCenter)),
                          pillButton("+", text(&ZVNoteZoomStrings::zoomIn), 26, [this] { model_.zoomIn(); }),
                          row({.padding = pad(4, 0)}, {verticalRule(12, ZVVantrell::lineStrong)}),
                          pillButton(text(&ZVNoteZoomStrings::fit), text(&ZVNoteZoomStrings::fitHelp), 34,
                                     [this] { model_.fit(); })}));
}

void ZVNoteZoomView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return Panel::keyPressEvent(event);
    callHost(options_.onBack);
}

void ZVNoteZoomView::mousePressEvent(QMouseEvent* event) {
    // Nothing under the viewer may take the click.
    event->accept();
}

} // namespace zv
