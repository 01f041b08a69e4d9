#include "runtime/encoding.h"

#include "runtime/text.h"

#include <algorithm>

namespace zv {
namespace {

bool isDigit(QChar character) {
    return character >= u'0' && character <= u'9';
}

bool isHexDigit(QChar character) {
    return isDigit(character) || (character >= u'a' && character <= u'f') || (character >= u'A' && character <= u'F');
}

bool isAlphanumeric(QChar character) {
    return isDigit(character) || (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
}

std::optional<QByteArray> decodeBase64(QStringView text, QStringView lastDigits, QByteArray::Base64Option alphabet) {
    const qsizetype padding = text.endsWith(u"==") ? 2 : text.endsWith(u'=') ? 1 : 0;
    if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
    const QStringView digits = text.chopped(padding);
    const auto inAlphabet = [&](QChar digit) { return isAlphanumeric(digit) || lastDigits.contains(digit); };
    if (digits.size() % 4 == 1 || !std::all_of(digits.begin(), digits.end(), inAlphabet)) return std::nullopt;
    return QByteArray::fromBase64(digits.toLatin1(), alphabet);
}

} // namespace

QString toHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

std::optional<QByteArray> parseHex(QStringView text) {
    if (text.size() % 2 != 0 || !std::all_of(text.begin(), text.end(), isHexDigit)) return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

QString toBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> parseBase64(QStringView text) {
    if (text.size() % 4 != 0) return std::nullopt;
    return decodeBase64(text, u"+/", QByteArray::Base64Encoding);
}

QString toBase64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> parseBase64Url(QStringView text) {
    return decodeBase64(text, u"-_", QByteArray::Base64UrlEncoding);
}

QString percentEncode(const QString& text, const QByteArray& keep) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keep));
}

std::optional<QString> percentDecode(const QString& text) {
    for (qsizetype at = text.indexOf(u'%'); at >= 0; at = text.indexOf(u'%', at + 1)) {
        if (at + 2 >= text.size() || !isHexDigit(text[at + 1]) || !isHexDigit(text[at + 2])) return std::nullopt;
    }
    return fromStrictUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace zv
