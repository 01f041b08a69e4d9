#include "os/files.h"
#include "support/app/running_application.h"
#include "support/basics/private_home.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <optional>
#include <vector>

namespace zv::test {
namespace {

namespace fs = std::filesystem;
using testing::EndsWith;
using testing::HasSubstr;

/// Drawing every picture of a mode takes a while on a busy machine; the run ends by itself.
constexpr std::chrono::minutes kDrawing{10};

CommandResult runLong(const fs::path& program, const Command& arguments) {
    Command command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess child(command);
    child.closeInput();
    const int status = child.wait(kDrawing).value_or(-1);
    return {.status = status, .output = child.output(), .errors = child.errors()};
}

/// "WIDTHxHEIGHT" of a PNG file, from its header.
std::string pngSize(const fs::path& file) {
    const std::string bytes = os::readFile(file).value_or("");
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return "not a PNG";
    const auto number = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return std::to_string(value);
    };
    return number(16) + "x" + number(20);
}

using Census = std::map<std::string, std::map<std::string, int>>;

/// How many pictures of each pixel size lie in each folder below `root`.
Census census(const fs::path& root) {
    Census found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".png") continue;
        ++found[fs::relative(entry.path().parent_path(), root)][pngSize(entry.path())];
    }
    return found;
}

/// One run of a shot mode into a folder of its own, and what it must leave there. Each is a test of its own, so
/// that the modes draw side by side.
struct ShotMode {
    std::string name;
    std::string option;
    /// Below the test's home; an absolute path stands for itself.
    fs::path folder;
    int status = 0;
    /// The mode's line, which names the folder after an arrow where `namesFolder`.
    std::string said;
    bool namesFolder = false;
    /// How many pictures of each size lie in each folder below `folder`, when it was made.
    std::optional<Census> census;
    std::vector<fs::path> files;
};

void PrintTo(const ShotMode& mode, std::ostream* out) {
    *out << mode.option << ' ' << mode.folder;
}

class ShotModes : public testing::TestWithParam<ShotMode> {};

TEST_P(ShotModes, WriteTheirPicturesAtTheirSizesAndFailOnAFolderThatCannotBeWritten) {
    const ShotMode& mode = GetParam();
    const PrivateHome home;
    const fs::path folder = home.path() / mode.folder;
    const CommandResult run = runLong(RunningApplication::builtProgram(), {mode.option, folder});
    EXPECT_EQ(run.status, mode.status) << run.errors;
    EXPECT_EQ(run.output, mode.said + (mode.namesFolder ? " → " + folder.string() : "") + "\n");
    if (mode.census) EXPECT_EQ(census(folder), *mode.census);
    for (const fs::path& file : mode.files) EXPECT_TRUE(fs::exists(folder / file)) << file;
}

INSTANTIATE_TEST_SUITE_P(
    EachMode, ShotModes,
    testing::Values(ShotMode{.name = "All",
                             .option = "--shots",
                             .folder = "all",
                             .said = "shots: 252 PNG",
                             .namesFolder = true,
                             .census = Census{{"1280x800/en", {{"1280x800", 32}}},
                                              {"1280x800/ru", {{"1280x800", 32}}},
                                              {"1024x640/en", {{"1024x640", 32}}},
                                              {"1024x640/ru", {{"1024x640", 32}}},
                                              {"settings/en", {{"640x560", 12}, {"1280x800", 1}, {"1024x640", 1}}},
                                              {"settings/ru", {{"640x560", 12}, {"1280x800", 1}, {"1024x640", 1}}},
                                              {"r131/en", {{"1280x800", 5}, {"1024x640", 1}, {"1920x1080", 1}}},
                                              {"r131/ru", {{"1280x800", 5}, {"1024x640", 1}, {"1920x1080", 1}}},
                                              {"r135/en", {{"1280x800", 2}, {"1024x640", 1}, {"960x540", 1}}},
                                              {"r135/ru", {{"1280x800", 2}, {"1024x640", 1}, {"960x540", 1}}},
                                              {"r142", {{"2560x1600", 24}, {"2048x1280", 24}}},
                                              {"r143/en", {{"1320x1400", 13}}},
                                              {"r143/ru", {{"1320x1400", 13}}}},
                             .files = {"1280x800/ru/09 слабая.png", "r142/our-rec-hold-1024-ru.png",
                                       "settings/en/14 main-screen-banner-1024.png"}},
                    ShotMode{.name = "MainWindow",
                             .option = "--r142-shots",
                             .folder = "flat",
                             .said = "r142-shots: 48 PNG",
                             .census = Census{{".", {{"2560x1600", 24}, {"2048x1280", 24}}}},
                             .files = {"our-normal-1280-en.png", "our-weak-1024-ru.png"}},
                    ShotMode{.name = "AudioVariants",
                             .option = "--r462-shots",
                             .folder = "audio",
                             .said = "r462-shots: 12 PNG",
                             .census = Census{{".", {{"660x700", 6}, {"1320x1400", 6}}}},
                             .files = {"artist-audio-stereo-guitar-ru@2x.png"}},
                    ShotMode{.name = "References",
                             .option = "--r435-shots",
                             .folder = "references",
                             .said = "r435-shots: 16 PNG",
                             .census = Census{{".", {{"660x700", 8}, {"1320x1400", 8}}}},
                             .files = {"settings-artist-signin@2x.png"}},
                    ShotMode{.name = "FolderThatCannotBeMade",
                             .option = "--r142-shots",
                             .folder = "/proc/no-such-folder",
                             .status = 1,
                             .said = "r142-shots: 0 PNG"}),
    [](const testing::TestParamInfo<ShotMode>& info) { return info.param.name; });

TEST(ShotList, AFolderOptionWithoutItsFolderAsksForNothing) {
    const CommandResult refs = runLong(RunningApplication::builtProgram(), {"--r142-refs", "--shots"});
    EXPECT_EQ(refs.status, 0);
    EXPECT_THAT(refs.output, testing::StartsWith("normal logic=stop&numbers=true&initDrawer=false&initNotes=false\n"));
    EXPECT_THAT(refs.output, EndsWith("weak logic=stop&numbers=true&initDrawer=false&initNotes=false&link=weak\n"));
    EXPECT_EQ(std::ranges::count(refs.output, '\n'), 12);
}

/// A copy of the installation, whose text tables a test may spoil.
class Installation {
public:
    explicit Installation(const fs::path& root) : root_(root) {
        const fs::path built = RunningApplication::builtProgram().parent_path().parent_path();
        fs::create_directories(root / "bin");
        fs::copy_file(built / "bin/PerformerApp", program());
        fs::copy(built / "share", root / "share", fs::copy_options::recursive);
    }

    [[nodiscard]] fs::path program() const { return root_ / "bin/PerformerApp"; }

    /// Runs `edit` over one line of the Localizable table of a language, the line of `key`.
    void editText(const std::string& lang, const std::string& key,
                  const std::function<std::string(std::string)>& edit) {
        const fs::path table =
            root_ / "share/zolvane/PerformerUI_PerformerUI.bundle" / (lang + ".lproj/Localizable.strings");
        std::ifstream in(table);
        std::string text;
        for (std::string line; std::getline(in, line);) {
            text += (line.starts_with("\"" + key + "\" =") ? edit(line) : line) + "\n";
        }
        in.close();
        std::ofstream(table) << text;
    }

private:
    fs::path root_;
};

TEST(SelfTest, PassesOnTheInstallationAndFailsWhenAKeyIsMissingOrATextTooLong) {
    const PrivateHome home;
    {
        const CommandResult whole = runLong(RunningApplication::builtProgram(), {"--selftest"});
        EXPECT_EQ(whole.status, 0) << whole.output;
        EXPECT_THAT(whole.output, EndsWith("SELFTEST OK\n"));
        EXPECT_THAT(whole.output, HasSubstr("окно на 1190×773: 1056×688 внутри видимой области\n"));
    }
    {
        Installation copy(home.path() / "missing");
        copy.editText("ru", "wait_title", [](const std::string&) { return std::string(); });
        const CommandResult missing = runLong(copy.program(), {"--selftest"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_THAT(missing.output, HasSubstr("  нет ключей: [\"wait_title\"]\n"));
        EXPECT_THAT(missing.output, EndsWith("SELFTEST FAIL\n"));
    }
    {
        Installation copy(home.path() / "long");
        copy.editText("en", "wait_title", [](const std::string&) {
            return R"("wait_title" = "Waiting for {name}, who has not yet come back into the studio to join this session";)";
        });
        const CommandResult tooLong = runLong(copy.program(), {"--selftest"});
        EXPECT_EQ(tooLong.status, 1);
        EXPECT_THAT(tooLong.output, HasSubstr(" · en · ждём · ожидание: заголовок: нужно "));
        EXPECT_THAT(tooLong.output, EndsWith("SELFTEST FAIL\n"));
    }
}

} // namespace
} // namespace zv::test
