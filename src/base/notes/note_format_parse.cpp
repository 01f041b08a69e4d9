// Reads the format text that the notebook writes for a tab.

#include "base/notes/image_prep.h"
#include "base/notes/note_format.h"
#include "runtime/numbers.h"

#include <QStringList>

namespace zv {
namespace {

/// R from to bits font marker site
void addRun(ZVNoteFormat& format, const QStringList& fields) {
    const auto from = parseInt32(fields[1]);
    const auto to = parseInt32(fields[2]);
    const auto bits = parseInteger(fields[3]);
    if (!from || !to || !bits || *from >= *to) return;
    format.runs.push_back({*from, *to, int(*bits & ZVNoteBits::mask),
                           noteFontFromRawValue(fields[4]).value_or(ZVNoteFont::sf), noteMarkerFromWord(fields[5]),
                           parseInt32(fields[6]).value_or(0)});
}

/// G paragraph style
void addParagraph(ZVNoteFormat& format, const QStringList& fields) {
    const auto paragraph = parseInt32(fields[1]);
    const auto style = noteStyleFromRawValue(fields[2]);
    if (paragraph && style) format.paras[*paragraph] = *style;
}

/// J position id width height bytes mime
void addImage(ZVNoteFormat& format, const QStringList& fields) {
    const auto position = parseInt32(fields[1]);
    const auto width = parseInt32(fields[3]);
    const auto height = parseInt32(fields[4]);
    const auto bytes = parseInt32(fields[5]);
    if (position && isImageId(fields[2]) && width > 0 && height > 0 && bytes) {
        format.images[*position] = {fields[2], *width, *height, *bytes, fields[6]};
    }
}

/// Q site caret sel state seq
void addPeer(ZVNoteFormat& format, const QStringList& fields) {
    const auto site = parseInt32(fields[1]);
    const auto caret = parseInt32(fields[2]);
    const auto sel = parseInt32(fields[3]);
    const auto seq = parseUnsigned(fields[5]);
    if (!site || !caret || !sel || !seq) return;
    format.peer = ZVNotePeer{
        .site = *site, .caret = *caret, .sel = *sel, .typing = fields[4] == "1", .seq = *seq, .left = fields[4] == "2"};
}

} // namespace

ZVNoteFormat ZVNoteFormat::parse(const QString& formatText) {
    ZVNoteFormat format;
    for (const QString& line : formatText.split('\n', Qt::SkipEmptyParts)) format.add(line);
    return format;
}

void ZVNoteFormat::add(const QString& line) {
    const QStringList fields = line.split(' ');
    const auto is = [&](const char* kind, qsizetype fewestFields) {
        return fields[0] == kind && fields.size() >= fewestFields;
    };
    if (is("R", 7)) addRun(*this, fields);
    if (is("G", 3)) addParagraph(*this, fields);
    if (is("J", 7)) addImage(*this, fields);
    if (is("Q", 6)) addPeer(*this, fields);
}

} // namespace zv
