#include "base/language/lang_audit.h"
#include "base/language/language_store.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Language, FollowsOnlyTheFirstPreferredLanguage) {
    const std::pair<QStringList, ZVLang> cases[] = {
        {{"ru"}, ZVLang::ru},  {{"ru-RU"}, ZVLang::ru}, {{"ru_RU", "en"}, ZVLang::ru},
        {{"rus"}, ZVLang::en}, {{"RU"}, ZVLang::en},    {{"de-DE", "ru"}, ZVLang::en},
        {{}, ZVLang::en},
    };
    for (const auto& [preferred, expected] : cases) {
        EXPECT_EQ(langFromSystem(preferred), expected) << qPrintable(preferred.join(','));
    }
    EXPECT_FALSE(langFromRawValue("Ru"));
    EXPECT_EQ(withDecimalSeparator("2.5", ZVLang::ru), "2,5");
    EXPECT_EQ(withDecimalSeparator("2.5", ZVLang::en), "2.5");
}

TEST(LanguageStore, TellsListenersOnlyOfEffectiveChanges) {
    QStringList system{"en-GB"};
    ZVLanguageStore store([&] { return system; });
    std::string calls;
    store.addListener([&] { calls += 'a'; });
    store.addListener([&] { calls += 'b'; });

    system = QStringList{"ru-RU"};
    EXPECT_EQ(store.language(), ZVLang::ru);
    store.force(ZVLang::ru);
    store.choose(ZVLang::en);
    EXPECT_EQ(store.language(), ZVLang::ru);
    EXPECT_EQ(calls, "");

    store.force(std::nullopt);
    EXPECT_EQ(store.language(), ZVLang::en);
    EXPECT_EQ(calls, "ab");
}

TEST(LanguageAudit, FindsLabelsInTheWrongScript) {
    const struct {
        const char* label;
        ZVLang lang;
        bool foreign;
    } cases[] = {
        {"Mute", ZVLang::ru, false},
        {"Click on / off", ZVLang::ru, false},
        {"Mute all", ZVLang::ru, true},
        {"mute", ZVLang::ru, true},
        {"MyMix", ZVLang::ru, true},
        {" Edit ", ZVLang::ru, false},
        {"Edit mode 2", ZVLang::ru, false},
        {"Ctrl+Shift+K", ZVLang::ru, false},
        {"Открыть settings", ZVLang::ru, false},
        {"Anna Lee Solo", ZVLang::ru, false},
        {"English", ZVLang::ru, false},
        {"Русский", ZVLang::en, false},
        {"Call Ника", ZVLang::en, false},
        {"Call ёж", ZVLang::en, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVLangAudit::isForeign(c.label, c.lang, {"Anna", "", "Anna Lee", "Ника"}), c.foreign) << c.label;
    }
}

} // namespace
} // namespace zv
