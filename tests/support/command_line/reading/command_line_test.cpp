#include "support/command_line/command_line.h"

#include "os/files.h"
#include "support/basics/temp_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zv::test {
namespace {

/// What the call gave, or the text of what it threw.
template <typename Read>
std::string outcomeOf(Read read) {
    try {
        const auto value = read();
        if (!value) return "nothing";
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>)
            return *value;
        else
            return std::to_string(*value);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

TEST(CommandLine, GivesAValueOnlyWhenItIsThereAndWithinItsRange) {
    const struct {
        std::vector<std::string> arguments;
        std::string integer;
        std::string real;
    } cases[] = {
        {{}, "nothing", "nothing"},
        {{"--port", "80", "--gain", "-6.5"}, "80", "-6.500000"},
        {{"--port", "+65535", "--gain", "20"}, "65535", "20.000000"},
        {{"--port", "65536"}, "--port takes a whole number from 0 to 65535, not \"65536\"", "nothing"},
        {{"--port", "8o"}, "--port takes a whole number from 0 to 65535, not \"8o\"", "nothing"},
        {{"--port", ""}, "--port takes a whole number from 0 to 65535, not \"\"", "nothing"},
        {{"--gain", "nan"}, "nothing", "--gain takes a number from -20 to 20, not \"nan\""},
        {{"--gain", "21"}, "nothing", "--gain takes a number from -20 to 20, not \"21\""},
        {{"--port"}, "--port needs a value after it", "nothing"},
        {{"--port", "1", "--gain"}, "1", "--gain needs a value after it"},
    };
    for (const auto& [arguments, integer, real] : cases) {
        const CommandLine line(arguments);
        EXPECT_EQ(outcomeOf([&] { return line.integer("--port", 0, 65535); }), integer) << integer;
        EXPECT_EQ(outcomeOf([&] { return line.real("--gain", -20, 20); }), real) << real;
    }
}

TEST(CommandLine, RefusesAnOptionThatItsProgramDoesNotKnowAndOneWithoutItsValue) {
    const KnownOptions known{.flags = {"--opus", "--help"}, .valued = {"--port", "--gain"}};
    const struct {
        std::vector<std::string> arguments;
        std::string refusal;
    } cases[] = {
        {{}, ""},
        {{"--port", "80", "--opus", "--gain", "-6"}, ""},
        // A value is whatever follows its option, though it looks like an option itself.
        {{"--port", "--opus"}, ""},
        {{"--opsu"}, "--opsu is no option of this program; --help lists them"},
        {{"--opus", "80"}, "80 is no option of this program; --help lists them"},
        {{"--opus", "--gain"}, "--gain needs a value after it"},
    };
    for (const auto& [arguments, refusal] : cases) {
        std::string said;
        try {
            CommandLine(arguments).refuseUnknown(known);
        } catch (const std::invalid_argument& error) {
            said = error.what();
        }
        EXPECT_EQ(said, refusal) << (arguments.empty() ? "" : arguments.front());
    }
}

TEST(CommandLine, RefusesAtOnceAFileThatCouldNotBeWritten) {
    const TempFolder folder;
    ASSERT_FALSE(os::writeFileAtomically(folder / "file", "kept"));
    const std::string base = folder.path().string();
    const struct {
        std::string path;
        std::string why; ///< Empty when the path is given back.
    } cases[] = {
        {base + "/take.wav", ""},
        {base + "/file", ""},
        {base + "/new/folders/take.wav", ""},
        {base, "Is a directory"},
        {base + "/file/take.wav", "Not a directory"},
        {base + "/file/below/take.wav", "Not a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& [path, why] : cases) {
        const std::string expected =
            why.empty() ? path : std::string("--out cannot write \"").append(path + "\": ").append(why);
        EXPECT_EQ(outcomeOf([&] { return CommandLine({"--out", path}).writablePath("--out"); }), expected) << path;
    }
    EXPECT_EQ(outcomeOf([] { return CommandLine({}).writablePath("--out"); }), "nothing");
    EXPECT_FALSE(std::filesystem::exists(folder / "new")) << "a check makes nothing";
    EXPECT_EQ(os::readFile(folder / "file"), "kept");
}

} // namespace
} // namespace zv::test
