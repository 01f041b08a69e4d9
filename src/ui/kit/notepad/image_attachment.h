#pragma once

#include "ui/kit/notepad/image_host.h"

#include <QTextObjectInterface>

#include <optional>

namespace zv {

/// An image in styled text, where it is part of the format of one U+FFFC.
struct ZVNoteImageAttachment {
    ZVNoteImageRef ref;
    ZVNoteImageHost host;

    [[nodiscard]] static std::optional<ZVNoteImageAttachment> of(const QTextFormat& format);
    [[nodiscard]] QTextCharFormat format() const;

    bool operator==(const ZVNoteImageAttachment&) const = default;
};

/// Measures and draws the attachments of one document.
class ZVNoteImageCell : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    /// Installs itself in `document`, which owns it.
    explicit ZVNoteImageCell(QTextDocument* document);

    /// An image spans the text's width; in a document without one it takes a natural width.
    [[nodiscard]] static QSizeF cellSize(const QTextDocument& document, const ZVNoteImageRef& ref);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;
};

} // namespace zv
