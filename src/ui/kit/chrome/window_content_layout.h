#pragma once

#include <QLayout>

#include <memory>
#include <vector>

namespace zv {

/// The root layout of a window. It asks for a fixed minimum size without measuring its content, so
/// no text can push the window wider, and gives every item the whole window.
class ZVWindowContentLayout : public QLayout {
public:
    explicit ZVWindowContentLayout(QSize min, QWidget* parent = nullptr);

    void setMin(QSize min);
    /// `proposal`, but no less than the minimum; a negative dimension is unspecified.
    [[nodiscard]] QSize sizeThatFits(QSize proposal = {}) const { return proposal.expandedTo(min_); }

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;
    [[nodiscard]] QSize sizeHint() const override { return min_; }
    [[nodiscard]] QSize minimumSize() const override { return min_; }
    void setGeometry(const QRect& bounds) override;

private:
    QSize min_;
    std::vector<std::unique_ptr<QLayoutItem>> items_;
};

} // namespace zv
