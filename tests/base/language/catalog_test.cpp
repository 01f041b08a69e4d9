#include "base/language/catalog_strings.h"
#include "base/language/lang_audit.h"
#include "support/qt/spin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

const QRegularExpression kPlaceholder(R"(\{\w+\})");

QSet<QString> placeholdersOf(const QString& text) {
    QSet<QString> names;
    for (const auto& match : kPlaceholder.globalMatch(text)) names << match.captured();
    return names;
}

void writeArea(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

struct DropStrings : ZVCatalogStrings<DropStrings> {
    QString endNow, lacking = "default";
    static constexpr const char* catalogPrefix = "drop";
    static std::vector<Field> catalogFields() {
        return {{"endNow", &DropStrings::endNow}, {"lacking", &DropStrings::lacking}};
    }
};

TEST(Catalog, BothLanguagesHaveTheSameKeysAndPlaceholdersInTheirOwnScript) {
    const TextTable& english = ZVKitCatalog::table(ZVLang::en);
    const TextTable& russian = ZVKitCatalog::table(ZVLang::ru);
    ASSERT_FALSE(english.isEmpty());
    for (const QString& key : russian.keys()) EXPECT_TRUE(english.contains(key)) << qPrintable(key);
    for (const QString& key : english.keys()) {
        SCOPED_TRACE(qPrintable(key));
        EXPECT_TRUE(russian.contains(key));
        EXPECT_EQ(placeholdersOf(english[key]), placeholdersOf(russian[key]));
        EXPECT_FALSE(ZVLangAudit::isForeign(english[key], ZVLang::en));
        // A term may be the same in both languages; a Russian text of its own must be Russian.
        if (russian[key] != english[key]) {
            EXPECT_FALSE(ZVLangAudit::isForeign(QString(russian[key]).remove(kPlaceholder), ZVLang::ru));
        }
    }
}

TEST(Catalog, FillsPlaceholdersAndRecordsAndShowsMissingKeys) {
    EXPECT_EQ(fillPlaceholders("{name}, {name} and {peer}", {{"name", "A"}}), "A, A and {peer}");
    EXPECT_EQ(ZVKitCatalog::text("drop.peerOffline", ZVLang::ru, {{"name", "Алекс"}}), "Алекс не в сети");

    const auto strings = DropStrings::load(ZVLang::en);
    EXPECT_EQ(strings.endNow, "End now");
    EXPECT_EQ(strings.lacking, "drop.lacking");
}

TEST(TextTable, JoinsTheAreasOfOneLanguageUnlessOneIsFaulty) {
    const QTemporaryDir folder;
    writeArea(folder, "a.en.json", R"({"a.one": "One"})");
    writeArea(folder, "a.ru.json", R"({"a.one": "Раз"})");
    writeArea(folder, "b.en.json", R"({"b.two": "Two"})");
    EXPECT_EQ(loadTextTable(folder.path(), ZVLang::en), (TextTable{{"a.one", "One"}, {"b.two", "Two"}}));

    for (const char* faulty : {R"({"c.three": 3})", R"({"a.one": "Again"})", "[]", "{"}) {
        writeArea(folder, "c.en.json", faulty);
        EXPECT_TRUE(loadTextTable(folder.path(), ZVLang::en).isEmpty()) << faulty;
    }
    EXPECT_EQ(loadTextTable(folder.path(), ZVLang::ru).size(), 1);
}

TEST(CatalogSelfCheck, ReportsShortTablesAndUntranslatedKeys) {
    TextTable table{{"a.b", "a.b"}};
    while (table.size() < 199) table.insert(QString::number(table.size()), "text");
    EXPECT_EQ(
        ZVKitCatalog::tableProblems(table, ZVLang::ru),
        (QStringList{"Kit.strings ru: строк 199", "Kit.strings ru: a.b равен ключу", "Kit.strings ru: не грузится"}));

    table["a.b"] = "text";
    table["signin.signInTitle"] = "Вход";
    EXPECT_EQ(ZVKitCatalog::tableProblems(table, ZVLang::ru), QStringList{});
}

TEST(CatalogSelfCheck, ReportsTablesFromOutsideTheInstallation) {
    const QTemporaryDir app;
    QDir(app.path()).mkpath("share/zolvane/texts");
    QFile::link(app.filePath("share/zolvane/texts"), app.filePath("linked"));

    const QStringList problems = ZVKitCatalog::selfCheck(app.path(), {{"Linked", app.filePath("linked")}});
    EXPECT_EQ(problems.filter("не из"), QStringList{"ZVKit_ZVBase: не из .app, а из " + ZVKitCatalog::bundle()});
    EXPECT_EQ(ZVKitCatalog::selfCheck({}, {}).filter("не из"), QStringList{});
}

} // namespace
} // namespace zv
