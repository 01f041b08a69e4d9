#include "services/profile/store/profile_store.h"

#include "os/files.h"
#include "runtime/dates.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using Kind = ZVProfileError::Kind;

auto failsWith(Kind kind) {
    return testing::Throws<ZVProfileError>(testing::Eq(ZVProfileError(kind)));
}

class ProfileStore : public testing::Test {
protected:
    ProfileStore() { reopen(); }

    void reopen() {
        store.emplace(url, clock, [this](const QString& line) { lines << line; });
    }
    void openFile(std::string_view content) {
        ASSERT_FALSE(os::writeFileAtomically(url, content));
        reopen();
    }
    void set(const QString& id, const QByteArray& payload = "x", const QString& kind = "k") {
        store->set(kind, id, payload, ZVProfileApp::artist);
    }
    QStringList queuedIds() {
        QStringList ids;
        for (const ProfileEntry& entry : store->queue()) ids << entry.record.id;
        return ids;
    }

    test::TempFolder folder;
    fs::path url = folder / "app/profile.json";
    test::ManualClock clock;
    QStringList lines;
    std::optional<ZVProfileStore> store;
};

TEST_F(ProfileStore, ReadsAnOlderFileAndWritesItBackPrivately) {
    openFile(R"({"v":7,"account":"A","qseq":3,"future":1,"base":{"settings\/artist":"e30="},"entries":[
        {"record":{"kind":"k","id":"a","app":"both","rev":9007199254740993,"updatedAt":1.5,"deleted":false,
                   "payload":"aGk="},"dirty":false,"tooLarge":false,"ver":2,"q":0}]})");
    EXPECT_EQ(store->get("k", "a"), (ZVProfileRecord{"k", "a", ZVProfileApp::both, 9007199254740993,
                                                     *parseRfc3339("2001-01-01T00:00:01.5Z"), false, "hi"}));
    store->save();
    EXPECT_EQ(os::readFile(url),
              R"({"account":"A","av":1,"base":{"settings/artist":"e30="},"entries":[{"acct":"A","dirty":false,"q":0,)"
              R"("record":{"app":"both","deleted":false,"id":"a","kind":"k","payload":"aGk=","rev":9007199254740993,)"
              R"("updatedAt":1.5},"tooLarge":false,"ver":2}],"qseq":3,"v":7})");
    EXPECT_EQ(fs::status(url).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ProfileStore, SetsAnUndecodableFileAsideWithoutReplacingAnEarlierOne) {
    EXPECT_FALSE(fs::exists(url));
    openFile("{}");
    EXPECT_FALSE(fs::exists(url));
    openFile("second");
    EXPECT_EQ(os::readFile(folder / "app/profile.corrupt-1800000000.json"), "{}");
    EXPECT_EQ(lines.count("профиль: файл не разобран, отложен"), 2);
}

TEST_F(ProfileStore, StartsEmptyAtOnceOverAFileItCannotReadAndLeavesIt) {
    for (const test::DamagedFile kind : {test::DamagedFile::huge, test::DamagedFile::folder, test::DamagedFile::pipe}) {
        SCOPED_TRACE(test::nameOf(kind));
        test::plantDamagedFile(url, kind);
        lines.clear();
        EXPECT_TRUE(test::returnsWithoutWaiting(url, [this] { reopen(); }));
        EXPECT_TRUE(store->queue().empty());
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_TRUE(test::holdsDamagedFile(url, kind));
    }
}

TEST_F(ProfileStore, RefusesKeysOutsideThePatterns) {
    set(QString(64, 'Z'), "x", QString(48, 'a'));
    const std::pair<QString, QString> refused[] = {
        {QString(49, 'a'), "a"}, {"k", QString(65, 'a')}, {"K", "a"}, {"", "a"}, {"k", "a/b"}, {"k", "a\n"},
    };
    for (const auto& [kind, id] : refused) {
        EXPECT_THAT([&] { set(id, "x", kind); }, failsWith(Kind::invalidKey));
        EXPECT_THAT([&] { store->deleteRecord(kind, id); }, failsWith(Kind::invalidKey));
    }
}

TEST_F(ProfileStore, QueuesByLastChangeAndKeepsTombstonesOnlyForUploadedRecords) {
    auto stream = store->changes("k");
    store->adoptRemote({.kind = "k", .id = "uploaded", .rev = 5, .payload = "x"});
    for (const char* id : {"a", "b", "c", "a"}) set(id);
    set("elsewhere", "x", "other");
    store->deleteRecord("k", "c");
    store->deleteRecord("k", "uploaded");

    reopen();
    EXPECT_THAT(queuedIds(), ElementsAre("b", "a", "elsewhere", "uploaded"));
    EXPECT_EQ(store->list("k").size(), 2U);
    EXPECT_EQ(store->entry("k", "uploaded")->record.payload, "");

    QStringList heard;
    for (int count = 0; count < 7; ++count) {
        const ZVProfileChange change = test::await(stream.next());
        heard << (change.record ? "+" : "-") + change.id + (change.origin == ZVProfileOrigin::remote ? "!" : "");
    }
    EXPECT_EQ(heard.join(' '), "+uploaded! +a +b +c +a -c -uploaded");
}

TEST_F(ProfileStore, TakesBackAChangeThatCannotBeWritten) {
    set("a", "old");
    const auto observation = store->observe("k", [](const ZVProfileChange&) { ADD_FAILURE(); });
    fs::remove(url);
    fs::create_directory(url);

    EXPECT_THAT([&] { set("a", "new"); }, failsWith(Kind::storageFailed));
    EXPECT_THAT([&] { set("b"); }, failsWith(Kind::storageFailed));
    EXPECT_EQ(store->get("k", "a")->payload, "old");
    EXPECT_THAT(queuedIds(), ElementsAre("a"));
    EXPECT_EQ(std::distance(fs::directory_iterator(url.parent_path()), {}), 1);
}

TEST_F(ProfileStore, BindsGuestDataWithoutLosingAny) {
    const QString longId(64, 'n');
    ZVProfileStore::Records remote;
    for (const auto& [kind, id] : {std::pair<QString, QString>{"k", "a"}, {"notepad.x", longId}, {"notepad.m", "b"}}) {
        set(id, "guest", kind);
        remote[profileRecordKey(kind, id)] = {.kind = kind, .id = id, .rev = 4, .payload = "account"};
    }
    store->bindGuest("A", remote, [](const QString& kind) { return kind == "notepad.m"; });

    EXPECT_EQ(store->get("k", "a")->payload, "account");
    EXPECT_THAT(queuedIds(), ElementsAre(longId.left(57) + ".guest", "b"));
    const Json backup = readJsonFile(store->guestBackupURL()).value();
    ASSERT_EQ(backup["entries"].size(), 1U);
    EXPECT_EQ(backup["entries"][0]["record"]["payload"], "Z3Vlc3Q=");
}

TEST_F(ProfileStore, RestoresFromAStashOnlyWhatIsUnsentAndNotOutdated) {
    const QString account = "../A";
    store->setAccount(account);
    store->adoptRemote({.kind = "k", .id = "clean", .rev = 1});
    set("unsent");
    set("outdated", "old");
    store->claimGuest(account);
    store->releaseForeign("B");
    EXPECT_TRUE(fs::exists(folder / "app/profile.stash-A"));
    EXPECT_TRUE(store->file().entries.empty());

    clock.advance(1);
    set("outdated", "new");
    EXPECT_EQ(store->restoreStash("A"), 0) << "the same file name, but another account";
    EXPECT_EQ(store->restoreStash(account), 1);
    EXPECT_THAT(queuedIds(), ElementsAre("outdated", "unsent"));
    EXPECT_EQ(store->get("k", "outdated")->payload, "new");
}

} // namespace
} // namespace zv
