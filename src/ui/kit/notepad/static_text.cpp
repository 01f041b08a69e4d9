#include "ui/kit/notepad/static_text.h"

#include "ui/kit/notepad/note_text.h"
#include "ui/kit/notepad/peer_caret.h"

namespace zv {
namespace {

void paintNote(QPainter& painter, const ZVNoteStaticText::Options& note, QSize size) {
    const QString text = note.text();
    const auto document = ZVNoteText::attributed(text, note.format().branded(), note.zoom(), {}, note.images());
    document->setInset(ZVNoteText::inset * note.zoom());
    document->setTextWidth(size.width());

    const NoteRange selection = note.selection().value_or(NoteRange{});
    const ZVNoteLayoutManager layout(*document);
    layout.draw(painter, layout.linesMeeting(QRectF({}, size)),
                {ZVNotePos::utf16(text, selection.lower), ZVNotePos::utf16(text, selection.upper)});
    if (const auto peer = note.peer()) ZVNoteDraw::caret(painter, *peer, layout);
}

} // namespace

ZVNoteStaticText::ZVNoteStaticText(Options options, QWidget* parent) : View(parent), note_(std::move(options)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibility({.role = QAccessible::StaticText});
    followName([this] { return note_.text().isEmpty() ? note_.placeholder() : note_.text(); });
    follow(note_.text, note_.format, note_.zoom, note_.selection, note_.peer, note_.placeholder, note_.images);
}

QImage ZVNoteStaticText::image(const Options& note, QSize size) {
    QImage picture(size.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintNote(painter, note, picture.size());
    painter.end();
    return picture;
}

void ZVNoteStaticText::paint(QPainter& painter) {
    if (!note_.text().isEmpty()) return paintNote(painter, note_, size());
    painter.setFont(ZVNoteText::font(ZVNoteStyle::body, ZVNoteFont::sf, {}, note_.zoom()));
    painter.setPen(ZVVantrell::quiet.color());
    // Where the first line would stand.
    painter.drawText(bounds().adjusted(0, ZVNoteText::inset * note_.zoom(), 0, 0), Qt::TextWordWrap,
                     note_.placeholder());
}

} // namespace zv
