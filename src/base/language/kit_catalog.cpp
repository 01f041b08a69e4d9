#include "base/language/kit_catalog.h"

#include "runtime/resources.h"

#include <QFileInfo>

#include <array>

namespace zv::ZVKitCatalog {
namespace {

constexpr const char* kBundleName = "ZVKit_ZVBase";
constexpr const char* kProbeKey = "signin.signInTitle";
constexpr qsizetype kFewestEntries = 200;

QString findBundle() {
    QString folder = resourcePath("texts/kit");
    if (!QFileInfo(folder).isDir()) qFatal("unable to find bundle named %s", kBundleName);
    return folder;
}

QStringList placementProblems(const QString& app, const std::map<QString, QString>& bundles) {
    const QString root = QFileInfo(app + "/share/zolvane").canonicalFilePath();
    QStringList problems;
    for (const auto& [name, path] : bundles) {
        const bool inside = !root.isEmpty() && QFileInfo(path).canonicalFilePath().startsWith(root + '/');
        if (!inside) problems << name + ": не из .app, а из " + path;
    }
    return problems;
}

} // namespace

const QString& bundle() {
    static const QString folder = findBundle();
    return folder;
}

const TextTable& table(ZVLang lang) {
    static const std::array tables{loadTextTable(bundle(), ZVLang::en), loadTextTable(bundle(), ZVLang::ru)};
    return tables[static_cast<std::size_t>(lang)];
}

QString text(const QString& key, ZVLang lang, const Placeholders& values) {
    return fillPlaceholders(table(lang).value(key, key), values);
}

QStringList selfCheck(const QString& app, std::map<QString, QString> extra) {
    QStringList problems;
    if (!app.isEmpty()) {
        extra.try_emplace(kBundleName, bundle());
        problems = placementProblems(app, extra);
    }
    for (const ZVLang lang : kAllLangs) problems << tableProblems(table(lang), lang);
    return problems;
}

QStringList tableProblems(const TextTable& texts, ZVLang lang) {
    const QString subject = "Kit.strings " + rawValue(lang);
    QStringList problems;
    if (texts.size() < kFewestEntries) problems << subject + ": строк " + QString::number(texts.size());
    for (auto entry = texts.begin(); entry != texts.end(); ++entry) {
        if (entry.key() == entry.value()) problems << subject + ": " + entry.key() + " равен ключу";
    }
    if (texts.value(kProbeKey, kProbeKey) == kProbeKey) problems << subject + ": не грузится";
    return problems;
}

} // namespace zv::ZVKitCatalog
