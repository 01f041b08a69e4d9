#include "ui/kit/controls/db_field.h"

#include "ui/kit/design/control_laws.h"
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

ZVDBField::ZVDBField(LiveText label, Binding<double> db, int width, QWidget* parent)
    : View(parent), db_(std::move(db)), editor_(bareLineEdit(kFont, ZVVantrell::text)) {
    setFixedSize(width, kHeight);
    setFocusPolicy(Qt::TabFocus);
    setDisabledOpacity(kDisabledOpacity);
    editor_->setParent(this);
    editor_->setGeometry(rect());
    editor_->setAlignment(Qt::AlignCenter);
    editor_->hide();
    observe(this, [this, label] { editor_->setAccessibleName(label()); });
    followName(label);
    follow(db_.get);
}

ZVDBField::~ZVDBField() {
    endEditing();
}

QString ZVDBField::valueText() const {
    return ZVDBText::value(db_.get(), environment().locale);
}

void ZVDBField::begin() {
    if (isHidden()) return;
    editing_ = true;
    editor_->setText(valueText());
    editor_->show();
    editor_->setFocus();
    editor_->selectAll();
    // Most controls leave the focus alone when clicked, so a click elsewhere has to be watched for.
    qApp->installEventFilter(this);
    redraw();
}

void ZVDBField::endEditing() {
    if (!std::exchange(editing_, false)) return;
    qApp->removeEventFilter(this);
    if (editor_->hasFocus()) setFocus(); // Or hiding the editor would pass the focus on to a fader.
    editor_->hide();
    redraw();
}

void ZVDBField::commit() {
    const std::optional<double> typed = ZVDBText::parse(editor_->text());
    endEditing();
    if (typed) callHost(db_.set, *typed);
}

bool ZVDBField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) return handleEditorEvent(event);
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && watched != this &&
        !QApplication::activePopupWidget())
        commit();
    return false;
}

bool ZVDBField::handleEditorEvent(QEvent* event) {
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

void ZVDBField::environmentChanged() {
    View::environmentChanged();
    const bool hidden = !environment().zvShowNumbers;
    if (std::exchange(hiddenWithNumbers_, hidden) == hidden) return;
    endEditing();
    setShown(this, !hidden);
}

void ZVDBField::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ZVDBField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) begin();
}

void ZVDBField::keyPressEvent(QKeyEvent* event) {
    if (!isReturn(event->key())) return View::keyPressEvent(event);
    begin();
}

Accessibility ZVDBField::accessibility() {
    return {
        .role = QAccessible::Button, .value = valueText(), .press = [this] { begin(); }, .hidesChildren = !editing_};
}

Shape ZVDBField::focusShape() const {
    return {bounds(), 6};
}

void ZVDBField::paint(QPainter& painter) {
    paintPlate(painter, bounds(),
               {focusShape().radius, ZVVantrell::well, editing_ ? ZVVantrell::copper : ZVVantrell::line});
    if (!editing_) paintText(painter, bounds(), valueText(), kFont, ZVVantrell::text);
}

} // namespace zv
