#include "base/language/text_table.h"

#include "runtime/json.h"
#include "runtime/resources.h"

#include <QDir>

namespace zv {
namespace {

bool addArea(const QString& path, TextTable& table) {
    const auto texts = readJsonFile(toPath(path));
    if (!texts || !texts->is_object()) return false;
    for (const auto& entry : texts->items()) {
        const QString key = fromUtf8(entry.key());
        const auto text = jsonText(entry.value());
        if (!text || table.contains(key)) return false;
        table.insert(key, *text);
    }
    return true;
}

} // namespace

TextTable loadTextTable(const QString& folder, ZVLang lang) {
    const QDir dir(folder);
    TextTable table;
    for (const QString& name : dir.entryList({"*." + rawValue(lang) + ".json"}, QDir::Files, QDir::Name)) {
        if (addArea(dir.filePath(name), table)) continue;
        qWarning("texts: %s is not an object of texts with keys of its own", qUtf8Printable(dir.filePath(name)));
        return {};
    }
    return table;
}

QString fillPlaceholders(QString text, const Placeholders& values) {
    for (const auto& [name, value] : values) {
        if (!text.contains('{')) break;
        text.replace('{' + name + '}', value);
    }
    return text;
}

} // namespace zv
