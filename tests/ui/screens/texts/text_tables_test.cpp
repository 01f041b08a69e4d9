#include "support/qt/spin.h"
#include "ui/screens/texts/l10n.h"

#include "base/language/kit_catalog.h"
#include "ui/screens/texts/strings_file.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zv {
namespace {

using Names = std::set<QString>;

/// The placeholders that the views fill, besides the producer's name; each entry lists keys, then names.
const std::pair<const char*, const char*> kFilledByViews[] = {
    {"rec saved uploading uploading_check preset_n preset_help au_buffer_n as_in_n as_out_n as_apply_refused as_bb_gb as_bb_mb as_limit_auto "
     "as_limit_auto_mb "
     "as_bb_pending_one as_bb_pending_few as_bb_pending_many gj_upd_dl_n su_input_n su_knob su_samples",
     "n"},
    {"ax_volume ax_pan ax_mute ax_solo au_mono au_stereo", "ch"},
    {"au_ban_title au_ban_using au_ban_back au_banner_lost au_banner_in_lost au_aggregate au_missing_item as_lost_in "
     "as_lost_out as_tb_lost su_sum_rec",
     "dev"},
    {"rate_cant pro_khz au_rate_v", "khz"},
    {"as_version upd_avail upd_avail_manual", "v"},
    {"lyrics_showing", "tab"},
    {"sound_input", "x"},
    {"nb_img_has", "who"},
    {"pro_bits", "bits"},
    {"pro_bpm", "bpm"},
    {"pro_ms", "ms"},
    {"pro_talk_relay_via", "proto"},
    {"pro_uploading", "n p"},
    {"au_r990_lat_v", "out rt"},
    {"upd_done", "app v"},
    {"upd_checked_today", "t"},
    {"upd_checked_on", "d"},
    {"as_purge_q", "size"},
    {"as_ok as_ok_mic", "dev ch"},
    {"as_now_buf", "n ms"},
    {"as_gain_db", "db"},
    {"as_folder_cloud", "service"},
    {"as_folder_default_is as_folder_not_shown", "path"},
    {"as_limit_cap", "limit"},
    {"as_uses", "used limit"},
    {"ks_used", "key x"},
    {"ks_used_system", "key"},
    {"gj_as", "name"},
    {"gj_idle_to", "h"},
    {"su_input_pair su_knob_pair", "a b"},
    {"su_none_sub", "input"},
    {"su_out_pair", "dev pair"},
    {"su_out_nums", "pair"},
    {"su_sum_buffer", "dev buf"},
};

Names expectedPlaceholders(const QString& key, const TextTable& table) {
    Names names;
    if (table.contains(key + L10n::nonameSuffix)) names.insert("name");
    for (const auto& [keys, filled] : kFilledByViews) {
        if (!QString(keys).split(' ').contains(QString(key).remove(L10n::nonameSuffix))) continue;
        for (const QString& name : QString(filled).split(' ')) names.insert(name);
    }
    return names;
}

Names placeholdersIn(const QString& text) {
    Names names;
    for (const auto& match : QRegularExpression(R"(\{(.*?)\})").globalMatch(text)) names.insert(match.captured(1));
    return names;
}

template <TextKey Key>
void expectComplete(const TextTable& table, ZVLang lang, int keyCount) {
    const QRegularExpression cyrillic("[а-яё]", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression languageNeutral(R"(\{.*?\}|ZOLVANE|BPM|Ctrl\+V|\W)");
    EXPECT_EQ(allCases<Key>().size(), keyCount);
    EXPECT_EQ(table.size(), keyCount);
    for (const Key key : allCases<Key>()) {
        const QString raw = rawValue(key);
        const QString text = table.value(raw);
        SCOPED_TRACE((rawValue(lang) + " " + raw).toStdString());
        EXPECT_EQ(keyFromRawValue<Key>(raw), key);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(placeholdersIn(text), expectedPlaceholders(raw, table));
        if (lang == ZVLang::en) EXPECT_FALSE(text.contains(cyrillic));
        if (lang == ZVLang::ru) EXPECT_TRUE(text.contains(cyrillic) || QString(text).remove(languageNeutral).isEmpty());
    }
}

TEST(TextTables, EveryKeyResolvesInBothLanguagesWithItsPlaceholders) {
    for (const ZVLang lang : kAllLangs) {
        const L10n texts(lang);
        expectComplete<K>(texts.table(), lang, 206);
        expectComplete<PK>(texts.proTable(), lang, 32);
        expectComplete<AK>(texts.audioTable(), lang, 57);
        expectComplete<SK>(texts.settingsTable(), lang, 245);
        expectComplete<RK>(texts.roomTable(), lang, 56);
        expectComplete<UK>(texts.setupTable(), lang, 76);
    }
}

TEST(TextTables, TwoActsThatAPersonMeetsTogetherHaveTwoWords) {
    // Leaving the session and quitting the program; joining a session and signing in to the account.
    for (const ZVLang lang : kAllLangs) {
        const L10n texts(lang);
        const std::pair<QString, QString> acts[] = {
            {texts(K::leave), ZVKitCatalog::text("menu.quit", lang)},
            {texts(RK::gj_join), ZVKitCatalog::text("account.signInButton", lang)},
            {ZVKitCatalog::text("contacts.join", lang), ZVKitCatalog::text("signin.signInButton", lang)},
        };
        for (const auto& [one, other] : acts) EXPECT_NE(one, other) << rawValue(lang).toStdString();
    }
}

TEST(TextTables, AMissingFileIsAnEmptyTable) {
    EXPECT_TRUE(L10n::url(ZVLang::ru, "Pro").value().endsWith("ru.lproj/Pro.strings"));
    EXPECT_FALSE(L10n::url(ZVLang::ru, "Absent"));
    EXPECT_TRUE(L10n::load(ZVLang::ru, "Absent").isEmpty());
}

TEST(StringsFile, ReadsEntriesAndRefusesAnythingElse) {
    const TextTable expected{{"a", "say \"да\"\n\\"}, {"b", "/* kept */"}, {"c", ""}};
    EXPECT_EQ(parseStringsFile(R"(/* "x" = "y"; */ "a" = "say \"да\"\n\\"; "b"="/* kept */"; "c" = "";)"), expected);
    for (const char* broken :
         {R"("a" = "b")", R"("a" = 3;)", R"("a" = "b"; junk "c" = "d";)", R"("a" = "\q";)", "/*"}) {
        EXPECT_FALSE(parseStringsFile(broken)) << broken;
    }
}

} // namespace
} // namespace zv
