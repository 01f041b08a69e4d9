#include "ui/kit/controls/value_field.h"

#include "ui/kit/design/layout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace zv {
namespace {

constexpr int kHeight = 22;
constexpr Font kFont = ZVFont::small.numbers();

bool isReturn(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ValueField::ValueField(LiveText label, int width, QWidget* parent)
    : View(parent), editor_(bareLineEdit(kFont, ZVVantrell::text)) {
    setFixedSize(width, kHeight);
    setFocusPolicy(Qt::TabFocus);
    setDisabledOpacity(kDisabledOpacity);
    editor_->setParent(this);
    editor_->setGeometry(rect());
    editor_->setAlignment(Qt::AlignCenter);
    editor_->hide();
    observe(this, [this, label] { editor_->setAccessibleName(label()); });
    followName(label);
}

void ValueField::bind(Binding<QString> text) {
    text_ = std::move(text);
    follow(text_.get);
}

ValueField::~ValueField() {
    endEditing();
}

void ValueField::begin() {
    if (isHidden()) return;
    editing_ = true;
    editor_->setText(text_.get());
    editor_->show();
    editor_->setFocus();
    editor_->selectAll();
    // Most controls leave the focus alone when clicked, so a click elsewhere has to be watched for.
    qApp->installEventFilter(this);
    redraw();
    Q_EMIT editingChanged(true);
}

void ValueField::endEditing() {
    if (!std::exchange(editing_, false)) return;
    qApp->removeEventFilter(this);
    if (editor_->hasFocus()) setFocus(); // Or hiding the editor would pass the focus on to a fader.
    editor_->hide();
    redraw();
    Q_EMIT editingChanged(false);
}

void ValueField::commit() {
    const QString typed = editor_->text();
    endEditing();
    callHost(text_.set, typed);
}

bool ValueField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) return handleEditorEvent(event);
    const QWidget* popup = QApplication::activePopupWidget();
    const bool inOwnMenu = popup && popup != window();
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && watched != this && !inOwnMenu) commit();
    return false;
}

bool ValueField::handleEditorEvent(QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason) commit();
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (!isReturn(key) && key != Qt::Key_Escape) return false;
    event->accept(); // These two keys are the field's, whatever shortcuts the window has.
    if (event->type() == QEvent::ShortcutOverride) return true;
    if (isReturn(key)) {
        commit();
    } else {
        endEditing();
    }
    return true;
}

void ValueField::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ValueField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) begin();
}

void ValueField::keyPressEvent(QKeyEvent* event) {
    if (!isReturn(event->key())) return View::keyPressEvent(event);
    begin();
}

Accessibility ValueField::accessibility() {
    return {
        .role = QAccessible::Button, .value = text_.get(), .press = [this] { begin(); }, .hidesChildren = !editing_};
}

Shape ValueField::focusShape() const {
    return {bounds(), 6};
}

void ValueField::paint(QPainter& painter) {
    paintPlate(painter, bounds(),
               {focusShape().radius, ZVVantrell::well, editing_ ? ZVVantrell::copper : ZVVantrell::line});
    if (!editing_) paintText(painter, bounds(), text_.get(), kFont, ZVVantrell::text);
}

} // namespace zv
