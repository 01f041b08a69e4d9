#include "session/prefs/recording_folders.h"

#include "os/files.h"
#include "os/folders.h"
#include "session/model/fake_backend.h"
#include "session/model/session_model.h"
#include "session/prefs/performer_prefs.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "support/system/namespaces.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

QString text(const fs::path& path) {
    return QString::fromStdString(path);
}

void writeFile(const fs::path& path, std::string_view content = "") {
    ASSERT_FALSE(os::writeFileAtomically(path, content));
}

std::optional<RecordingFolderError::Kind> refusalOf(const std::function<void()>& choose) {
    try {
        choose();
    } catch (const RecordingFolderError& error) {
        return error.kind;
    }
    return std::nullopt;
}

TEST(RecordingFolders, MakesOnePrivateFolderOfItsOwnInAPlace) {
    const TempFolder place;
    const fs::path own = place / "Vantrell Blackbox";
    EXPECT_EQ(RecordingFolders::make(text(place / "x/..")), RecordingFolder{text(own)});
    fs::permissions(own, fs::perms::all);
    EXPECT_EQ(RecordingFolders::make(text(own)), RecordingFolder{text(own)});
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(own));
    EXPECT_FALSE(RecordingFolders::make(RecordingFolders::defaultPath() + '/'));
}

TEST(RecordingFolders, RefusesANetworkVolumeAndAFileInTheWay) {
    const TempFolder place;
    const auto remote = [](const QString&) { return VolumeTraits::ofMount("share", "nfs4", {}); };
    EXPECT_EQ(refusalOf([&] { (void)RecordingFolders::make(text(place.path()), remote); }),
              RecordingFolderError::network);
    EXPECT_TRUE(fs::is_empty(place.path()));
    writeFile(place / "Vantrell Blackbox");
    EXPECT_EQ(refusalOf([&] { (void)RecordingFolders::make(text(place.path())); }), RecordingFolderError::notWritable);
}

TEST(RecordingFolders, RefusesWhatAnotherUserPutAtTheNameInASharedPlaceAndChangesNothingThere) {
    if (!inOwnNamespacesWithUsers()) return;
    const fs::path shared = "/run/group";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    const fs::path named = shared / "Vantrell Blackbox";
    const auto plant = [](const Command& command) {
        const CommandResult planted = runCommand(asUser(kFirstOtherUser, {}, command));
        ASSERT_EQ(planted.status, 0) << planted.errors;
    };

    // Their folder, open to all: the takes would be theirs to read, replace and remove.
    plant({"mkdir", "-m", "0777", named.string()});
    EXPECT_EQ(refusalOf([&] { (void)RecordingFolders::make(text(shared)); }), RecordingFolderError::notOwn);
    EXPECT_EQ(refusalOf([&] { (void)RecordingFolders::make(text(named)); }), RecordingFolderError::notOwn);
    EXPECT_EQ(fs::status(named).permissions(), fs::perms::all);
    plant({"rmdir", named.string()});

    const TempFolder mine;
    fs::permissions(mine.path(), fs::perms(0755));
    plant({"ln", "-s", mine.path().string(), named.string()});
    EXPECT_EQ(refusalOf([&] { (void)RecordingFolders::make(text(shared)); }), RecordingFolderError::notOwn);
    EXPECT_EQ(fs::status(mine.path()).permissions(), fs::perms(0755));

    // A link of one's own is one's own choice.
    fs::remove(named);
    fs::create_directory_symlink(mine.path(), named);
    EXPECT_EQ(RecordingFolders::make(text(shared)), RecordingFolder{text(named)});
}

TEST(RecordingFolders, AReadOnlyDriveIsRefusedAndTheFolderInUseKept) {
    if (!inOwnNamespaces()) return;
    const TempFolder drive;
    const TempFolder usual;
    ASSERT_EQ(::mount("drive", drive.path().c_str(), "tmpfs", 0, nullptr), 0);
    fs::create_directories(drive / "used before/Vantrell Blackbox");
    ASSERT_EQ(::mount(nullptr, drive.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);

    PerformerPrefs prefs(nullptr);
    const auto choose = [&](const fs::path& place) {
        return refusalOf([&] { prefs.setRecordingFolder(RecordingFolders::make(text(place))); });
    };
    EXPECT_FALSE(choose(usual.path()));
    EXPECT_EQ(choose(drive.path()), RecordingFolderError::notWritable);
    EXPECT_EQ(choose(drive / "used before"), RecordingFolderError::notWritable);
    EXPECT_EQ(prefs.engineFolders().pick, text(usual / "Vantrell Blackbox"));
    EXPECT_FALSE(RecordingFolders::available(text(drive / "used before")));
    ::umount(drive.path().c_str());
}

TEST(RecordingFolders, RemembersTheLastThreeFoldersThatMayHoldTakes) {
    const TempFolder root;
    const auto folder = [&](const char* name) { return RecordingFolder{text(root / name)}; };
    for (const char* name : {"a", "b", "d", "e"}) writeFile(root / name / "take-1.seg");
    writeFile(root / "empty/notes.txt");
    const std::vector stored{folder("a"), folder("b"), folder("empty"), folder("e"), folder("unplugged"), folder("d")};
    EXPECT_EQ(RecordingFolders::previous(stored, folder("e"), folder("b")),
              (std::vector{folder("e"), folder("a"), folder("unplugged")}));
}

TEST(RecordingFolders, StatusTellsWhereAFolderIsAndWhatToBewareOf) {
    const auto external = [](const QString& path) {
        return VolumeTraits{path == "/home" ? "System" : "Stick", true, false, false};
    };
    const auto status = [&](const QString& path) {
        return RecordingFolders::status(RecordingFolder{path}, "/home", external);
    };

    const TempFolder root;
    fs::create_directories(root / "Dropbox (Team)/Takes");
    const RecordingFolderStatus synced = status(text(root / "Dropbox (Team)/Takes"));
    EXPECT_TRUE(synced.available && synced.unencrypted);
    EXPECT_EQ(synced.cloud, "Dropbox");
    EXPECT_EQ(synced.breadcrumbs(), "Stick › … › Dropbox (Team) › Takes");

    const RecordingFolderStatus unplugged = status("/run/media/nika/Studio/Vantrell Blackbox");
    EXPECT_FALSE(unplugged.available || unplugged.unencrypted || unplugged.cloud);
    EXPECT_EQ(unplugged.breadcrumbs(), "Studio › Vantrell Blackbox");
    EXPECT_EQ(status("/home/Nextcloud/Takes").cloud, "Nextcloud");
    EXPECT_EQ(status("/run/user/1000/gvfs/google-drive:host=example.org,user=nika/Takes").cloud, "Google Drive");
    EXPECT_FALSE(status("/home/Music/Nextcloud/Takes").cloud) << "only the client's own folder in the home";
    EXPECT_FALSE(status("/home/Library/Mobile Documents/Takes").cloud);

    for (const fs::path& trashed :
         {root / ".Trash-1000/files/Takes", os::folder(os::Folder::data) / "Trash/files/Takes"}) {
        fs::create_directories(trashed);
        EXPECT_FALSE(status(text(trashed)).available) << trashed;
    }
    EXPECT_TRUE(RecordingFolders::status(std::nullopt, "/home", external).available);
}

TEST(VolumeTraits, LookThroughStackedDevices) {
    const TempFolder sys;
    writeFile(sys / "pci/nvme0n1/removable", "0\n");
    writeFile(sys / "pci/usb2/sda/sda1/partition", "1\n");
    writeFile(sys / "virtual/dm-0/dm/uuid", "CRYPT-LUKS2-1234\n");
    writeFile(sys / "virtual/dm-1/dm/uuid", "LVM-5678\n");
    const auto stack = [&](const char* upper, const char* lower) {
        fs::create_directories(sys / upper / "slaves");
        fs::create_symlink(sys / lower, sys / upper / "slaves/lower");
    };
    stack("virtual/dm-0", "pci/usb2/sda/sda1");
    stack("virtual/dm-1", "virtual/dm-0");

    EXPECT_EQ(VolumeTraits::ofMount("", "ext4", sys / "pci/nvme0n1"), (VolumeTraits{"", true, true, false}));
    EXPECT_EQ(VolumeTraits::ofMount("", "vfat", sys / "pci/usb2/sda/sda1"), (VolumeTraits{"", true, false, false}));
    EXPECT_EQ(VolumeTraits::ofMount("", "ext4", sys / "virtual/dm-1"), (VolumeTraits{"", true, false, true}));
    EXPECT_EQ(VolumeTraits::ofMount("", "tmpfs", {}), (VolumeTraits{"", true}));
    EXPECT_TRUE(VolumeTraits::of(text(sys.path())));
    EXPECT_FALSE(VolumeTraits::of(text(sys / "missing")));
}

TEST(RecordingFolders, TheDiskWatchFollowsTheChosenFolder) {
    const auto model = SessionModel::make(std::make_shared<FakeBackend>("", std::nullopt, false));
    RecordingFolders::Choice folder;
    const auto nearlyFull = [](const QString&) { return ZVDiskSpace{.free = 1000, .total = 1'000'000}; };
    watchDisk(*model, text(os::folder(os::Folder::home)), [&] { return folder; }, nearlyFull);
    EXPECT_EQ(model->diskWarning(), (ZVDiskWarning{ZVDiskWarning::Kind::full, ZVDiskWarning::Place::system}));

    folder = RecordingFolder{"/mnt/Unplugged/Vantrell Blackbox"};
    model->refreshDisk();
    EXPECT_TRUE(model->diskReport()->offline);
    EXPECT_EQ(model->diskReport()->volume, "Unplugged");
}

TEST(RecordingFolders, ABlackboxThatCannotWriteOnARoomyDiskSaysThatNoCopyIsKept) {
    const auto backend = std::make_shared<FakeBackend>("", std::nullopt, false);
    const auto model = SessionModel::make(backend);
    ZVDiskSpace space{.free = 500'000'000'000, .total = 1'000'000'000'000};
    watchDisk(
        *model, text(os::folder(os::Folder::home)), [] { return RecordingFolders::Choice(); },
        [&](const QString&) { return space; });
    EXPECT_EQ(model->diskWarning(), std::nullopt);

    backend->troubles({Trouble::blackBoxError});
    EXPECT_EQ(model->diskWarning(), (ZVDiskWarning{ZVDiskWarning::Kind::journalOff, ZVDiskWarning::Place::system}));
    space.free = 1000;
    model->refreshDisk();
    EXPECT_EQ(model->diskWarning()->kind, ZVDiskWarning::Kind::full) << "a full disk says more";
    space.free = 500'000'000'000;
    model->refreshDisk();
    backend->troubles({});
    EXPECT_EQ(model->diskWarning(), std::nullopt) << "and the warning goes with the first file written";
}

} // namespace
} // namespace zv::test
