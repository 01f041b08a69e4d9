#include "base/audio/property_list.h"

#include "runtime/numbers.h"

#include <QFile>
#include <QXmlStreamReader>

namespace zv {
namespace {

constexpr int kDeepestNesting = 64;

Json readValue(QXmlStreamReader& xml, int depth);

Json malformed(QXmlStreamReader& xml) {
    xml.raiseError();
    return {};
}

Json readDictionary(QXmlStreamReader& xml, int depth) {
    Json members = Json::object();
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key") return malformed(xml);
        const std::string key = xml.readElementText().toStdString();
        if (!xml.readNextStartElement()) return malformed(xml);
        members[key] = readValue(xml, depth);
    }
    return members;
}

Json readArray(QXmlStreamReader& xml, int depth) {
    Json elements = Json::array();
    while (xml.readNextStartElement()) elements.push_back(readValue(xml, depth));
    return elements;
}

/// Null when the element is no scalar, or its text not of its type.
Json scalarValue(const QString& type, const QString& text) {
    if (type == "string" || type == "date" || type == "data") return text;
    if (type == "integer") return parseInteger(text.trimmed());
    if (type == "real") return parseFiniteReal(text.trimmed());
    if (type == "true" || type == "false") return type == "true";
    return {};
}

/// Reads the element at whose start the reader stands.
Json readValue(QXmlStreamReader& xml, int depth) {
    if (depth > kDeepestNesting) return malformed(xml);
    const QString type = xml.name().toString();
    if (type == "dict") return readDictionary(xml, depth + 1);
    if (type == "array") return readArray(xml, depth + 1);
    const Json value = scalarValue(type, xml.readElementText());
    return value.is_null() ? malformed(xml) : value;
}

} // namespace

std::optional<Json> parsePropertyList(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != u"plist" || !reader.readNextStartElement())
        return std::nullopt;
    Json root = readValue(reader, 0);
    if (reader.hasError()) return std::nullopt;
    return std::optional<Json>(std::in_place, std::move(root));
}

std::optional<Json> readPropertyList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parsePropertyList(file.readAll());
}

} // namespace zv
