#pragma once

#include "ui/kit/notepad/note_text_edit.h"

#include <optional>
#include <vector>

namespace zv {

enum class ZVNoteImageButton { cancel, retry };

/// The text view of the notepad's editor: typing, with the note's images and the peer's caret on top.
/// Points and rectangles are in the document's coordinates.
class NoteTextView : public NoteTextEdit {
    Q_OBJECT

public:
    /// One picture can stand in a note twice, so an image is known by its character and not by its id.
    struct ImageHit {
        int offset = 0;
        ZVNoteImageAttachment attachment;
        QRectF rect;
        ZVNoteImageLook look;
        bool ready = false; ///< the picture itself shows, and can be opened

        [[nodiscard]] std::optional<ZVNoteImageButton> imageButton(QPointF point) const;
        [[nodiscard]] bool hasLoupeAt(QPointF point) const;
        [[nodiscard]] QString imageTip(QPointF point) const;
    };

    NoteTextView(Clock& clock, QWidget* parent);

    std::function<void(std::vector<QByteArray> images, int at)> onImages;
    std::function<void(const QString& id)> onRetry;
    std::function<void(const QString& id)> onCancel;
    std::function<void(const QString& id)> onOpenImage;
    Action imagesChanged; ///< after a retry or a cancel

    void setPeer(std::optional<ZVNotePeerCaret> peer);

    [[nodiscard]] std::optional<ImageHit> imageHit(QPointF point) const;
    [[nodiscard]] std::optional<QRectF> selectedImageRect() const;
    void selectImage(int offset);
    void deleteSelectedImage();

protected:
    void paintOverText(QPainter& painter, const ZVNoteLayoutManager& layout) override;

    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// False when the press is not on an image.
    bool pressImage(const QMouseEvent& event);
    void hover(QPointF point);
    void setHovered(std::optional<int> offset);

    std::optional<ZVNotePeerCaret> peer_;
    std::optional<int> hovered_; ///< the ready image under the pointer
    bool pressOnImage_ = false;
};

} // namespace zv
