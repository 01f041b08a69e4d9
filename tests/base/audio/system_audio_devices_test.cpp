#include "base/audio/system_audio_devices.h"

#include "base/audio/audio_setup.h"
#include "base/audio/driver_state.h"
#include "os/files.h"
#include "runtime/resources.h"
#include "support/basics/damaged_files.h"
#include "support/basics/temp_folder.h"
#include "support/qt/spin.h"
#include "support/system/private_pipewire.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using Kind = test::NullDevice::Kind;

TEST(SystemAudioDevices, UnpluggingTheChosenDeviceFallsBackAlongTheChainAndNamesIt) {
    test::PrivatePipeWire daemon({{"speakers", "Speakers", Kind::output},
                                  {"spare", "Spare card"},
                                  {"card", "Studio card", Kind::looped, 4, "device.bus=usb"}});
    daemon.setDefaultOutput("speakers");
    ZVCoreAudioDevices source;
    const ZVAudioChoice choice{
        .deviceUID = "card", .deviceName = "Studio card", .outputPair = 3, .outChain = {"card", "spare"}};
    ZVAudioResolved resolved;
    source.onChange = [&] {
        resolved =
            ZVAudioSetup::resolveSplit(choice, source.devices(), source.defaultUID(false), source.defaultUID(true));
    };
    source.onChange();

    ASSERT_TRUE(resolved.device);
    EXPECT_EQ(resolved.device->name, "Studio card");
    EXPECT_EQ(resolved.device->inputs(), 4);
    EXPECT_EQ(resolved.device->sampleRate, 48000);
    EXPECT_EQ(resolved.device->transport, ZVAudioTransport::usb);
    EXPECT_EQ(resolved.outCh, (ChannelPair{3, 4}));

    daemon.unplug("card");
    ASSERT_TRUE(test::spinUntil([&] { return resolved.missing(); }));
    EXPECT_EQ(resolved.state, ZVAudioResolved::State::fallback("Studio card"));
    EXPECT_EQ(resolved.device->uid, "spare");
}

TEST(SystemAudioDevices, ReportsANewDefaultDevice) {
    test::PrivatePipeWire daemon({{"first"}, {"second"}});
    daemon.setDefaultInput("first");
    ZVCoreAudioDevices source;
    std::optional<QString> reported = source.defaultUID(true);
    ASSERT_EQ(reported, "first");
    test::drain();
    source.onChange = [&] { reported = source.defaultUID(true); };

    daemon.setDefaultInput("second");
    EXPECT_TRUE(test::spinUntil([&] { return reported == "second"; }));
}

TEST(DriverState, ComparesTheInstalledBundleWithWhatIsLoaded) {
    const test::TempFolder bundle;
    const auto install = [&](const std::string& id) {
        EXPECT_FALSE(os::writeFileAtomically(
            bundle / "Contents/Info.plist",
            "<?xml version='1.0'?><plist><dict><key>Nested</key><dict><key>A</key><true/></dict>"
            "<key>CFBundleIdentifier</key><string>" +
                id +
                "</string>"
                "<key>CFBundleShortVersionString</key><string>1.4.2</string>"
                "<key>CFBundleVersion</key><string>57</string></dict></plist>"));
        return ZVDriverDisk::read(fromPath(bundle.path()));
    };
    const auto ours = install("com.tarnquill.zolvane.driver");
    EXPECT_EQ(ZVDriverState::resolve(ours, "1.4.2", false).plain(), "1.4.2 (57)");
    EXPECT_EQ(ZVDriverState::resolve(ours, "1.4.1", false).plain(), "1.4.2 (57) — restart needed");
    EXPECT_EQ(ZVDriverState::resolve(ours, "", true).kind, ZVDriverState::Kind::restartNeeded);
    EXPECT_EQ(ZVDriverState::resolve(install("org.example"), "", false).plain(), "installed, unreadable");
    EXPECT_FALSE(ZVDriverDisk::read(fromPath(bundle / "Contents/Info.plist")));

    test::PrivatePipeWire daemon;
    EXPECT_EQ(ZVDriverState::resolve(ours, ZVDriverDevice::loadedVersion(), false).kind,
              ZVDriverState::Kind::restartNeeded);
    daemon.plug({ZVDriverDevice::uid});
    EXPECT_EQ(ZVDriverState::resolve(ours, ZVDriverDevice::loadedVersion(), false).kind, ZVDriverState::Kind::working);
}

TEST(DriverState, ARestartMarkLastsUntilTheNextBoot) {
    const QString file = ZVDriverPending::file();
    ZVDriverPending::mark(file, ZVDriverPending::bootSession());
    EXPECT_TRUE(ZVDriverPending::isPending(file, ZVDriverPending::bootSession()));
    EXPECT_FALSE(ZVDriverPending::isPending(file, "another boot"));
    EXPECT_FALSE(std::filesystem::exists(toPath(file)));
}

// A pipe at the mark's name held the start up for good, and a huge file was read whole. Neither is a mark, and what
// cannot be read stays; a mark of another boot, or of no boot, is removed as stale.
TEST(DriverState, ReadsAMarkOnlyFromAPlainFileWithinItsBoundAndLeavesTheRest) {
    using test::DamagedFile;
    const test::TempFolder folder;
    const std::filesystem::path file = folder / "Vantrell/Install/restart-pending";
    const QString boot = ZVDriverPending::bootSession();
    for (const DamagedFile kind : {DamagedFile::huge, DamagedFile::folder, DamagedFile::pipe}) {
        test::plantDamagedFile(file, kind);
        bool pending = true;
        EXPECT_TRUE(test::returnsWithoutWaiting(file, [&] {
            pending = ZVDriverPending::isPending(fromPath(file), boot);
        })) << test::nameOf(kind);
        EXPECT_FALSE(pending) << test::nameOf(kind);
        EXPECT_TRUE(test::holdsDamagedFile(file, kind)) << test::nameOf(kind);
    }
    for (const DamagedFile kind : {DamagedFile::garbage, DamagedFile::empty, DamagedFile::link}) {
        test::plantDamagedFile(file, kind);
        EXPECT_FALSE(ZVDriverPending::isPending(fromPath(file), boot)) << test::nameOf(kind);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file))) << test::nameOf(kind);
    }
}

} // namespace
} // namespace zv
