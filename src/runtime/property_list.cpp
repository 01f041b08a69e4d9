#include "runtime/property_list.h"

#include "runtime/numbers.h"

#include <QXmlStreamReader>

namespace zv {
namespace {

Json readValue(QXmlStreamReader& reader) {
    if (reader.name() == u"string") return reader.readElementText();
    if (reader.name() == u"integer") return parseInteger(reader.readElementText().trimmed());
    if (reader.name() == u"real") return parseFiniteReal(reader.readElementText().trimmed());
    reader.skipCurrentElement();
    return nullptr;
}

} // namespace

std::optional<Json> parsePropertyList(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    const auto enter = [&](QStringView element) { return reader.readNextStartElement() && reader.name() == element; };
    if (!enter(u"plist") || !enter(u"dict")) return std::nullopt;

    Json dictionary = Json::object();
    while (reader.readNextStartElement()) {
        if (reader.name() != u"key") return std::nullopt;
        const std::string key = reader.readElementText().toStdString();
        if (!reader.readNextStartElement()) return std::nullopt;
        dictionary[key] = readValue(reader);
    }
    if (reader.hasError()) return std::nullopt;
    return std::optional<Json>(std::in_place, std::move(dictionary));
}

} // namespace zv
