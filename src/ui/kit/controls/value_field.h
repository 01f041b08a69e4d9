#pragma once

#include "ui/kit/design/view.h"

class QLineEdit;

namespace zv {

/// A small box that shows a value and, after a double click, takes a typed one. Return or a click
/// elsewhere commits, Escape cancels.
class ValueField : public View {
    Q_OBJECT

public:
    ~ValueField() override;

    /// Starts editing, from the present value.
    void begin();
    [[nodiscard]] bool isEditing() const { return editing_; }

    [[nodiscard]] Accessibility accessibility() override;

Q_SIGNALS:
    void editingChanged(bool editing);

protected:
    ValueField(LiveText label, int width, QWidget* parent);

    /// Called once by the subclass: `get` words the value, and `set` makes sense of what was typed.
    void bind(Binding<QString> text);
    /// Drops what was typed.
    void endEditing();

    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool handleEditorEvent(QEvent* event);
    void commit();

    Binding<QString> text_;
    QLineEdit* editor_;
    bool editing_ = false;
};

} // namespace zv
