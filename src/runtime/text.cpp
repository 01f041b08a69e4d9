#include "runtime/text.h"

#include "runtime/c_locale.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zv {
namespace {

constexpr auto kKeepEverything = QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless;

/// How many UTF-16 units the scalar at `position` has.
qsizetype unitsAt(QStringView text, qsizetype position) {
    const bool pair =
        text[position].isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate();
    return pair ? 2 : 1;
}

qsizetype utf8BytesAt(QStringView text, qsizetype position) {
    if (unitsAt(text, position) == 2) return 4;
    const char16_t unit = text[position].unicode();
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

bool isSpaceWithinLine(QChar character) {
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

} // namespace

QString formatText(const char* format, ...) {
    char* bytes = nullptr;
    va_list arguments;
    va_start(arguments, format);
    const locale_t previous = uselocale(cLocale());
    const int size = vasprintf(&bytes, format, arguments);
    uselocale(previous);
    va_end(arguments);
    if (size < 0) return {};
    const std::unique_ptr<char, decltype(&std::free)> owned(bytes, std::free);
    return fromUtf8({bytes, static_cast<std::size_t>(size)});
}

QString fromUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, kKeepEverything);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<QString> fromStrictUtf8(QByteArrayView bytes) {
    QString text = fromUtf8({bytes.data(), static_cast<std::size_t>(bytes.size())});
    if (QByteArrayView(text.toUtf8()) != bytes) return std::nullopt;
    return text;
}

qsizetype utf8Size(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype position = 0; position < text.size(); position += unitsAt(text, position)) {
        bytes += utf8BytesAt(text, position);
    }
    return bytes;
}

QString utf8Prefix(const QString& text, qsizetype limit) {
    qsizetype position = 0;
    for (; position < text.size(); position += unitsAt(text, position)) {
        limit -= utf8BytesAt(text, position);
        if (limit < 0) break;
    }
    return text.left(position);
}

std::u32string toScalars(QStringView text) {
    const QList<uint> scalars = text.toUcs4();
    return {scalars.begin(), scalars.end()};
}

// Not QString::fromUcs4, which takes a leading U+FEFF for a byte-order mark.
QString fromScalars(std::u32string_view scalars) {
    QString text;
    text.reserve(static_cast<qsizetype>(scalars.size()));
    for (const char32_t scalar : scalars) text.append(QStringView(QChar::fromUcs4(scalar)));
    return text;
}

qsizetype scalarCount(QStringView text) {
    return scalarOffset(text, text.size());
}

qsizetype utf16Offset(QStringView text, qsizetype scalarOffset) {
    qsizetype position = 0;
    for (; scalarOffset > 0 && position < text.size(); --scalarOffset) position += unitsAt(text, position);
    return position;
}

qsizetype scalarOffset(QStringView text, qsizetype utf16Offset) {
    const qsizetype end = std::min(utf16Offset, text.size());
    qsizetype scalars = 0;
    for (qsizetype position = 0; position < end; position += unitsAt(text, position)) ++scalars;
    return scalars;
}

QStringList graphemes(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = 0; (end = finder.toNextBoundary()) > start; start = end) {
        clusters.append(text.sliced(start, end - start));
    }
    return clusters;
}

qsizetype graphemeCount(const QString& text) {
    return graphemes(text).size();
}

QString graphemePrefix(const QString& text, qsizetype count) {
    if (count <= 0) return {};
    if (count >= text.size()) return text;
    return graphemes(text).mid(0, count).join(QString());
}

QString graphemeSuffix(const QString& text, qsizetype count) {
    if (count <= 0) return {};
    const QStringList clusters = graphemes(text);
    return clusters.mid(std::max<qsizetype>(0, clusters.size() - count)).join(QString());
}

QString trimSpaces(const QString& text) {
    QStringView rest(text);
    while (!rest.isEmpty() && isSpaceWithinLine(rest.front())) rest = rest.sliced(1);
    while (!rest.isEmpty() && isSpaceWithinLine(rest.back())) rest.chop(1);
    return rest.toString();
}

} // namespace zv
