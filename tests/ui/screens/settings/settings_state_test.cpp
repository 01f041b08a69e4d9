#include "ui/screens/settings/artist_settings_state.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ArtistSettingsState, OpensOnTheRememberedTab) {
    UserDefaults defaults;
    PerformerPrefs prefs(&defaults);
    prefs.tab = "storage";
    EXPECT_EQ(ArtistSettingsState(&prefs).tab(), ArtistSettingsTab::storage);
}

} // namespace
} // namespace zv
