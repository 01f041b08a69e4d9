#include "base/notes/note_ops.h"

namespace zv::ZVNoteOps {
namespace {

QString line(const QStringList& fields) {
    return fields.join(' ') + '\n';
}

QString number(int value) {
    return QString::number(value);
}

QString formatLine(NoteRange range, const QString& kind, const QString& value) {
    return line({"f", number(range.lower), number(range.upper), kind, value});
}

} // namespace

QString packet(const QStringList& lines) {
    return header + lines.join(QString());
}

QString mark(NoteRange range, ZVNoteBits flag, bool on) {
    return formatLine(range, flag.kind(), on ? "1" : "0");
}

QString size(NoteRange range, ZVNoteSize size) {
    return formatLine(range, "z", word(size));
}

QString font(NoteRange range, ZVNoteFont font) {
    return formatLine(range, "f", rawValue(font));
}

QString marker(NoteRange range, std::optional<ZVNoteMarker> color) {
    return formatLine(range, "h", color ? rawValue(*color) : "-");
}

QString image(int position, const ZVImageHandle& handle) {
    return line({"m", number(position), handle.sha256, number(handle.width), number(handle.height),
                 number(handle.bytes), handle.mime});
}

QString para(NoteRange range, ZVNoteStyle style) {
    return line({"p", number(range.lower), number(range.upper), rawValue(style)});
}

QString presence(int caret, int sel, bool typing, bool left) {
    const char* present = typing ? "1" : "0";
    return line({"y", number(caret), number(sel), left ? "2" : present});
}

QString rename(QString name) {
    return line({"r", name.replace('\n', ' ')});
}

QString newTab(QString name) {
    return line({"c", name.replace('\n', ' ')});
}

QString cleanText(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(header[0])) ++start;
    return text.mid(start);
}

} // namespace zv::ZVNoteOps
