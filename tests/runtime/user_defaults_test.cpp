#include "os/files.h"
#include "runtime/user_defaults.h"
#include "support/basics/damaged_files.h"
#include "support/qt/spin.h"

#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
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

/// What Qt's message handler was given, from any thread: a handler cannot capture.
std::mutex toolkitMutex;
QStringList toolkitLines;

void recordToolkitLine(QtMsgType, const QMessageLogContext&, const QString& line) {
    const std::scoped_lock lock(toolkitMutex);
    toolkitLines << line;
}

// The user's settings are theirs, whatever damaged the file: the first change must not replace it unkept.
TEST(UserDefaults, SetsAnUnreadableFileAsideBeforeTheFirstChangeReplacesIt) {
    namespace fs = std::filesystem;
    const fs::path path = UserDefaults::fileOf("test.unreadable");
    const fs::path kept = path.string() + ".unreadable";
    qInstallMessageHandler(recordToolkitLine);
    for (const test::DamagedFile kind : test::kDamagedFiles) {
        SCOPED_TRACE(test::nameOf(kind));
        fs::remove_all(kept);
        test::plantDamagedFile(path, kind);
        {
            UserDefaults defaults("test.unreadable");
            ASSERT_TRUE(defaults.keys().isEmpty());
            defaults.set("new", 1);
            ASSERT_TRUE(defaults.synchronize());
        }
        EXPECT_EQ(UserDefaults("test.unreadable").integer("new"), 1);
        // An empty file holds nothing to keep.
        EXPECT_EQ(fs::exists(fs::symlink_status(kept)), kind != test::DamagedFile::empty);
        if (kind == test::DamagedFile::link) {
            EXPECT_EQ(fs::read_symlink(kept), path.string() + ".target") << "the link, where it led";
        } else if (kind != test::DamagedFile::empty) {
            EXPECT_TRUE(test::holdsDamagedFile(kept, kind));
        }
    }
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(toolkitLines.filter("could not be read; it is kept as " + QString::fromStdString(kept)).size() == 5)
        << toolkitLines.join('\n').toStdString();

    // Settings of another kind, and a second damage: the copy of the first stays as it was.
    ASSERT_FALSE(os::writeFileAtomically(path, R"(["a list"])"));
    UserDefaults defaults("test.unreadable");
    defaults.set("newer", 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_TRUE(test::holdsDamagedFile(kept, test::DamagedFile::pipe));
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        if (entry.path().filename().string().starts_with("test.unreadable.json.unreadable-"))
            copies.push_back(os::readFile(entry.path()).value_or(""));
    }
    EXPECT_EQ(copies, std::vector<std::string>{R"(["a list"])"});
}

TEST(UserDefaults, AFileThatCanBeNeitherReadNorSetAsideStaysAndAFailedWriteIsReported) {
    const auto blocking = UserDefaults::fileOf("test").parent_path() / "test.blocked";
    ASSERT_FALSE(os::writeFileAtomically(blocking, "not a folder"));
    UserDefaults defaults("test.blocked/settings");
    EXPECT_TRUE(defaults.keys().isEmpty());
    defaults.set("kept", 1);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integer("kept"), 1);
    EXPECT_EQ(os::readFile(blocking), "not a folder");
    std::filesystem::remove(blocking);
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
