#include "ui/screens/texts/l10n.h"

#include "base/language/language_store.h"
#include "support/qt/spin.h"
#include "ui/screens/texts/language_rules.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(L10n, ALiveValueRetextsItsObserversWhenTheLanguageChanges) {
    ZVLanguageStore store([] { return QStringList{"en"}; });
    const L10n texts = L10n::live(store).named("Ada");
    QString shown;
    const Observation label([&] { shown = texts(K::listening); });
    EXPECT_EQ(shown, "Ada is listening");
    store.choose(ZVLang::ru);
    settle();
    EXPECT_EQ(shown, "Ada слушает");
}

TEST(L10n, TheTwinStandsInOnlyForATextThatNeedsAMissingName) {
    const TextTable table{
        {"a", "hi {name}!"}, {"a_noname", "hi"}, {"b", "<{name}>"}, {"c", "plain"}, {"c_noname", "no"}};
    const struct {
        const char *key, *name, *text;
    } cases[] = {
        {"a", " Ada ", "hi  Ada !"}, {"a", " \n", "hi"},       {"b", " ", "< >"},
        {"c", "", "plain"},          {"absent", "", "absent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(L10n::fill(table, c.key, c.name, L10n(ZVLang::en, c.name).hasName()), c.text);
    }
}

TEST(L10n, EachTableFillsWhatItsRulesAllow) {
    const L10n texts(ZVLang::en, "Ada");
    EXPECT_EQ(texts(K::saved, -3), "Ada has take -3");
    EXPECT_EQ(texts(K::rec), "Recording · take {n}");
    EXPECT_EQ(texts(K::lyrics_showing, {}, {{"tab", "{name}"}}), "Ada is showing “{name}”");
    EXPECT_EQ(texts(knobKey("hears").value()), "What Ada hears");
    EXPECT_EQ(texts.named("")(SK::as_ok_mic, {{"dev", "Duo"}, {"ch", "1"}}), "The producer hears Duo · 1");
    EXPECT_EQ(texts.named("{me}")(SK::as_rate_by, {}, " \t"), "Set by Artist");
    EXPECT_EQ(texts(AK::au_ban_back, {{"dev", "Duo"}}), "Duo is back");
    EXPECT_EQ(texts(UK::su_input_pair, {{"a", "3"}, {"b", "4"}}), "Inputs 3–4");
    EXPECT_EQ(texts(RK::gj_as), "Joining as {name}");
    EXPECT_FALSE(knobKey(""));
}

TEST(L10n, WritesNumbersInTheLanguagesManner) {
    const struct {
        double value;
        int decimals;
        const char *english, *russian;
    } cases[] = {
        {1234.5, 1, "1234.5", "1234,5"}, {200, 2, "200", "200"}, {100, 0, "100", "100"},
        {0.25, 1, "0.2", "0,2"},         {-3, 1, "−3", "−3"},    {-0.04, 1, "0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(L10n(ZVLang::en).number(c.value, c.decimals), c.english);
        EXPECT_EQ(L10n(ZVLang::ru).number(c.value, c.decimals), c.russian);
    }
}

TEST(LanguageRules, CountsTakesWithTheRightPlural) {
    const std::pair<int, const char*> russian[] = {{1, "1 дубль."},    {21, "21 дубль."},    {22, "22 дубля."},
                                                   {12, "12 дублей."}, {111, "111 дублей."}, {5, "5 дублей."}};
    for (const auto& [count, phrase] : russian) {
        const QString text = L10n(ZVLang::ru)(pendingTakesKey(count, ZVLang::ru), {{"n", QString::number(count)}});
        EXPECT_TRUE(text.contains(phrase)) << text.toStdString();
    }
    EXPECT_EQ(pendingTakesKey(21, ZVLang::en), SK::as_bb_pending_many);
}

TEST(LanguageRules, OnlyAnExactCodeInTheEnvironmentWins) {
    QProcessEnvironment environment;
    environment.insert("PERFORMER_LANG", "ru");
    EXPECT_EQ(systemLang(environment, {"en-US"}), ZVLang::ru);
    environment.insert("PERFORMER_LANG", "RU");
    EXPECT_EQ(systemLang(environment, {"en-US"}), ZVLang::en);
}

} // namespace
} // namespace zv
