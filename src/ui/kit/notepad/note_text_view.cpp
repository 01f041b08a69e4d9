#include "ui/kit/notepad/note_text_view.h"

#include "ui/kit/design/plain_text.h"
#include "ui/kit/notepad/image_draw.h"
#include "ui/kit/notepad/image_geometry.h"
#include "ui/kit/notepad/image_intake.h"
#include "ui/kit/notepad/peer_caret.h"
#include "ui/kit/notepad/zoom_model.h"

#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace zv {

using LookKind = ZVNoteImageLook::Kind;

std::optional<ZVNoteImageButton> NoteTextView::ImageHit::imageButton(QPointF point) const {
    if (!NoteImageGeometry::centerButton(rect).contains(point)) return std::nullopt;
    if (look.kind == LookKind::upload) return ZVNoteImageButton::cancel;
    if (look.kind == LookKind::stopped) return ZVNoteImageButton::retry;
    return std::nullopt;
}

bool NoteTextView::ImageHit::hasLoupeAt(QPointF point) const {
    return ready && ZVNoteZoomGeometry::loupeRect(rect).contains(point);
}

QString NoteTextView::ImageHit::imageTip(QPointF point) const {
    const ZVNoteImageStrings& strings = attachment.host.strings;
    if (const auto button = imageButton(point))
        return button == ZVNoteImageButton::cancel ? strings.cancel : strings.sendAgain;
    if (look.delivered && NoteImageGeometry::deliveredBadge(rect).contains(point)) return strings.hasIt;
    return hasLoupeAt(point) ? strings.zoom : QString();
}

NoteTextView::NoteTextView(Clock& clock, QWidget* parent) : NoteTextEdit(clock, parent) {
    viewport()->setMouseTracking(true);
}

void NoteTextView::setPeer(std::optional<ZVNotePeerCaret> peer) {
    peer_ = std::move(peer);
    viewport()->update();
}

std::optional<NoteTextView::ImageHit> NoteTextView::imageHit(QPointF point) const {
    const ZVNoteLayoutManager layout(note());
    const auto offset = layout.characterAt(point);
    const auto frame = offset ? layout.imageFrame(*offset) : std::nullopt;
    if (!frame || !frame->contains(point)) return std::nullopt;

    const ZVNoteImageAttachment image = *note().attachment(*offset);
    const ZVNoteImageLook look = image.host.look(image.ref);
    const bool ready = look.kind == LookKind::plain && image.host.state(image.ref.id).kind == ZVImageState::Kind::ready;
    return ImageHit{*offset, image, *frame, look, ready};
}

std::optional<QRectF> NoteTextView::selectedImageRect() const {
    const auto [from, to] = selection();
    return to == from + 1 ? ZVNoteLayoutManager(note()).imageFrame(from) : std::nullopt;
}

void NoteTextView::selectImage(int offset) {
    setFocus(Qt::MouseFocusReason);
    setTextCursor(note().select(offset, offset + 1));
}

void NoteTextView::deleteSelectedImage() {
    callHost(beforeEdit);
    if (selectedImageRect()) replaceSelection({});
}

void NoteTextView::paintOverText(QPainter& painter, const ZVNoteLayoutManager& layout) {
    if (peer_) ZVNoteDraw::caret(painter, *peer_, layout);
    if (const auto frame = selectedImageRect()) ZVNoteImageDraw::drawSelection(painter, *frame);
    if (const auto frame = hovered_ ? layout.imageFrame(*hovered_) : std::nullopt) {
        ZVNoteImageDraw::drawLoupe(painter, ZVNoteZoomGeometry::loupeRect(*frame));
    }
}

// ---- The pointer

bool NoteTextView::pressImage(const QMouseEvent& event) {
    const QPointF point = toDocument(event.position());
    const auto hit = event.button() == Qt::LeftButton ? imageHit(point) : std::nullopt;
    pressOnImage_ = hit.has_value();
    if (!hit) return false;

    const QString& id = hit->attachment.ref.id;
    const bool failed = hit->attachment.host.state(id).kind == ZVImageState::Kind::failed;
    if (const auto button = failed ? ZVNoteImageButton::retry : hit->imageButton(point)) {
        callHost(button == ZVNoteImageButton::cancel ? onCancel : onRetry, id);
        callHost(imagesChanged);
    } else if (hit->hasLoupeAt(point) || (hit->ready && event.type() == QEvent::MouseButtonDblClick)) {
        callHost(onOpenImage, id);
    } else {
        selectImage(hit->offset);
    }
    return true;
}

void NoteTextView::mousePressEvent(QMouseEvent* event) {
    if (!pressImage(*event)) NoteTextEdit::mousePressEvent(event);
}

void NoteTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!pressImage(*event)) NoteTextEdit::mouseDoubleClickEvent(event);
}

void NoteTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressOnImage_) NoteTextEdit::mouseMoveEvent(event);
    hover(toDocument(event->position()));
}

void NoteTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (!std::exchange(pressOnImage_, false)) NoteTextEdit::mouseReleaseEvent(event);
}

bool NoteTextView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) setHovered(std::nullopt);
    return NoteTextEdit::viewportEvent(event);
}

void NoteTextView::hover(QPointF point) {
    const auto hit = imageHit(point);
    setHovered(hit && hit->ready ? std::optional(hit->offset) : std::nullopt);
    viewport()->setCursor(hit ? Qt::ArrowCursor : Qt::IBeamCursor);

    QString tip;
    if (hit) {
        tip = hit->imageTip(point);
    } else if (const auto offset = ZVNoteLayoutManager(note()).characterAt(point)) {
        tip = note().formatAt(*offset).stringProperty(ZVNoteText::markerNameKey);
    }
    if (tip != helpOf(viewport())) setHelp(viewport(), tip);
}

void NoteTextView::setHovered(std::optional<int> offset) {
    if (std::exchange(hovered_, offset) != offset) viewport()->update();
}

void NoteTextView::contextMenuEvent(QContextMenuEvent* event) {
    const auto hit = imageHit(toDocument(event->pos()));
    if (!hit) return NoteTextEdit::contextMenuEvent(event);

    selectImage(hit->offset);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addMenuItem(menu, hit->attachment.host.strings.deleteImage, [this] { deleteSelectedImage(); });
    menu->popup(event->globalPos());
}

// ---- Pasting and dropping

bool NoteTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() || ZVNoteImageIntake::offersImage(*source);
}

void NoteTextView::insertFromMimeData(const QMimeData* source) {
    auto images = ZVNoteImageIntake::items(*source, true);
    if (images.empty()) return NoteTextEdit::insertFromMimeData(source);
    callHost(onImages, std::move(images), ZVNotePos::scalar(text(), selection().from));
}

void NoteTextView::dragMoveEvent(QDragMoveEvent* event) {
    NoteTextEdit::dragMoveEvent(event);
    if (ZVNoteImageIntake::offersImage(*event->mimeData())) event->setDropAction(Qt::CopyAction);
    if (event->isAccepted()) setDropPoint(event->position().toPoint());
}

void NoteTextView::dragLeaveEvent(QDragLeaveEvent* event) {
    NoteTextEdit::dragLeaveEvent(event);
    setDropPoint(std::nullopt);
}

void NoteTextView::dropEvent(QDropEvent* event) {
    callHost(beforeEdit);
    setDropPoint(std::nullopt);
    auto images = ZVNoteImageIntake::items(*event->mimeData(), false);
    if (images.empty()) return NoteTextEdit::dropEvent(event);

    // Qt is not shown this drop, so it has to hear that the drag is over, or it would go on scrolling.
    QDragLeaveEvent over;
    NoteTextEdit::dragLeaveEvent(&over);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const int offset = cursorForPosition(event->position().toPoint()).position();
    callHost(onImages, std::move(images), ZVNotePos::scalar(text(), offset));
}

} // namespace zv
