#pragma once

#include "ui/kit/design/view.h"

class QLineEdit;

namespace zv {

/// A small box that shows a level in dB and, after a double click, takes a typed one. Return or a click
/// elsewhere commits, Escape cancels. It takes no space unless the environment shows numbers.
class ZVDBField : public View {
    Q_OBJECT

public:
    ZVDBField(LiveText label, Binding<double> db, int width, QWidget* parent = nullptr);
    ~ZVDBField() override;

    /// Starts editing, from the present level.
    void begin();
    [[nodiscard]] bool isEditing() const { return editing_; }

    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;
    void environmentChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QString valueText() const;
    [[nodiscard]] bool handleEditorEvent(QEvent* event);
    void endEditing();
    void commit();

    Binding<double> db_;
    QLineEdit* editor_;
    bool editing_ = false;
    bool hiddenWithNumbers_ = false;
};

} // namespace zv
