#include "ui/kit/notepad/image_attachment.h"

#include "runtime/clock.h"
#include "ui/kit/notepad/image_draw.h"
#include "ui/kit/notepad/image_geometry.h"
#include "ui/kit/notepad/note_document.h"

namespace zv {
namespace {

constexpr int kImageObject = QTextFormat::UserObject;

} // namespace

std::optional<ZVNoteImageAttachment> ZVNoteImageAttachment::of(const QTextFormat& format) {
    if (format.objectType() != kImageObject || !format.hasProperty(ZVNoteText::attachmentKey)) return std::nullopt;
    return format.property(ZVNoteText::attachmentKey).value<ZVNoteImageAttachment>();
}

QTextCharFormat ZVNoteImageAttachment::format() const {
    QTextCharFormat format;
    format.setObjectType(kImageObject);
    format.setProperty(ZVNoteText::attachmentKey, QVariant::fromValue(*this));
    return format;
}

ZVNoteImageCell::ZVNoteImageCell(QTextDocument* document) : QObject(document) {
    document->documentLayout()->registerHandler(kImageObject, this);
}

QSizeF ZVNoteImageCell::cellSize(const QTextDocument& document, const ZVNoteImageRef& ref) {
    constexpr double kNaturalWidth = 300;
    const double width = document.textWidth();
    return NoteImageGeometry::size(ref, width < 0 ? kNaturalWidth : width - 2 * document.documentMargin());
}

QSizeF ZVNoteImageCell::intrinsicSize(QTextDocument* document, int, const QTextFormat& format) {
    const auto attachment = ZVNoteImageAttachment::of(format);
    return attachment ? cellSize(*document, attachment->ref) : QSizeF(0, 0);
}

void ZVNoteImageCell::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                 const QTextFormat& format) {
    const auto attachment = ZVNoteImageAttachment::of(format);
    if (attachment) ZVNoteImageDraw::image(*painter, rect, attachment->ref, attachment->host, systemClock().uptime());
}

} // namespace zv
