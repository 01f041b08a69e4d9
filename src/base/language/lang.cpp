#include "base/language/lang.h"

#include "runtime/raw_values.h"

namespace zv {

QString rawValue(ZVLang lang) {
    return lang == ZVLang::ru ? "ru" : "en";
}

std::optional<ZVLang> langFromRawValue(const QString& raw) {
    return caseNamed(raw, kAllLangs);
}

ZVLang langFromSystem(const QStringList& preferred) {
    const QString first = preferred.value(0);
    for (const ZVLang lang : kAllLangs) {
        const QString code = rawValue(lang);
        if (first == code || first.startsWith(code + '-') || first.startsWith(code + '_')) return lang;
    }
    return ZVLang::en;
}

QString nativeName(ZVLang lang) {
    return lang == ZVLang::ru ? "Русский" : "English";
}

QLocale localeOf(ZVLang lang) {
    return QLocale(lang == ZVLang::ru ? "ru_RU" : "en_US");
}

bool usesDecimalComma(ZVLang lang) {
    return localeOf(lang).decimalPoint() == ",";
}

QString withDecimalSeparator(QString number, ZVLang lang) {
    if (usesDecimalComma(lang)) number.replace('.', ',');
    return number;
}

} // namespace zv
