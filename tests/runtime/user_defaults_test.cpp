#include "os/files.h"
#include "runtime/user_defaults.h"
#include "support/basics/damaged_files.h"
#include "support/qt/spin.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace zv {
namespace {

TEST(UserDefaults, KeepsTypesAcrossARestart) {
    const Json values = {
        {"flag", true},
        {"integer", INT64_MAX},
        {"real", 2.0},
        {"endless", -INFINITY},
        {"text", "1"},
        {"list", {1, "two", Json::binary({0, 255})}},
        {"dictionary", {{"$data", "AAAA"}}},
    };
    {
        UserDefaults defaults("test.types");
        for (const auto& entry : values.items()) defaults.set(fromUtf8(entry.key()), entry.value());
        defaults.setData("data", QByteArray("\0\xFF", 2));
        defaults.set("gone", 1);
        defaults.remove("gone");
    }
    const UserDefaults defaults("test.types");
    for (const auto& entry : values.items()) EXPECT_EQ(defaults.value(fromUtf8(entry.key())), entry.value());
    EXPECT_TRUE(defaults.value("real").is_number_float());
    EXPECT_EQ(defaults.data("data"), QByteArray("\0\xFF", 2));
    EXPECT_FALSE(defaults.integer("text"));
    EXPECT_FALSE(defaults.contains("gone"));
}

TEST(UserDefaults, AKillDuringAWriteLeavesTheOldFile) {
    UserDefaults("test.kill").set("name", "old");
    const auto dieWhileWriting = [] {
        // The kernel ends the process once it has written the first 100 bytes.
        const rlimit fileSize{100, 100};
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        UserDefaults("test.kill").set("name", std::string(1000, 'n'));
    };
    EXPECT_EXIT(dieWhileWriting(), testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(UserDefaults("test.kill").text("name"), "old");
}

TEST(UserDefaults, StartsEmptyFromGarbageAndReportsAFailedWrite) {
    ASSERT_FALSE(os::writeFileAtomically(UserDefaults::fileOf("test.garbage"), "[1, 2"));
    UserDefaults defaults("test.garbage");
    EXPECT_TRUE(defaults.keys().isEmpty());

    std::filesystem::remove(UserDefaults::fileOf("test.garbage"));
    std::filesystem::create_directory(UserDefaults::fileOf("test.garbage"));
    defaults.set("kept", 1);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integer("kept"), 1);
    std::filesystem::remove(UserDefaults::fileOf("test.garbage"));
}

TEST(UserDefaults, StartEmptyFromWhateverStandsInTheFilesPlaceAndLeaveItThere) {
    const auto path = UserDefaults::fileOf("test.damaged");
    test::expectEachReadAsNothing(path, [] { return UserDefaults("test.damaged").keys().isEmpty(); });
    std::filesystem::remove_all(path);
    std::filesystem::remove(path.string() + ".target");
}

TEST(UserDefaults, TellsObserversOfChangedKeysOnly) {
    UserDefaults defaults;
    QStringList changed;
    int runs = 0;
    const Subscription subscription = defaults.onChange([&](const QString& key) { changed << key; });
    const Observation observation([&] { runs += 1 + defaults.contains("zoom"); });
    defaults.set("other", 1);
    defaults.set("other", 1);
    settle();
    defaults.set("zoom", 1);
    settle();
    EXPECT_EQ(changed, (QStringList{"other", "zoom"}));
    EXPECT_EQ(runs, 3);
}

} // namespace
} // namespace zv
