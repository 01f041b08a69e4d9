#include "os/files.h"
#include "support/basics/build_paths.h"
#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"

#include <gmock/gmock.h>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

TEST(EngineSurface, TheBuildStopsAtAnEngineIncludeBehindTheSurfaceOrFromALayerThatDoesNotCallTheEngine) {
    const struct {
        const char* what;
        const char* line;
        bool callsEngine;
        bool passes;
    } cases[] = {
        {"the engine's calls", "#include \"engine/session/engine.h\"", true, true},
        {"another header of the surface", "#include \"engine/blackbox/folders.h\"", true, true},
        {"a header behind the surface", "#include \"engine/blackbox/blackbox.h\"", true, false},
        {"the same, spaced and in angles", "  #  include <engine/link/connection.h>", true, false},
        {"the surface from a layer that does not call the engine", "#include \"engine/session/engine.h\"", false,
         false},
        {"no engine header at all", "#include \"runtime/json.h\"", false, true},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        const fs::path source = folder / "probe.cpp";
        const fs::path stamp = folder / "probe.stamp";
        fs::remove(stamp);
        ASSERT_FALSE(os::writeFileAtomically(source, std::string(c.line) + "\n"));
        const CommandResult result =
            runCommand({ZV_CMAKE, "-DSOURCES=" + source.string(),
                        std::string("-DALLOWED=") + (c.callsEngine ? ZV_ENGINE_SURFACE : ""), "-DMODULE=probe",
                        "-DSTAMP=" + stamp.string(), "-P", sourcePath("cmake/engine_surface.cmake").string()});
        EXPECT_EQ(result.status == 0, c.passes) << c.what << "\n" << result.errors;
        EXPECT_EQ(fs::exists(stamp), c.passes) << c.what;
        if (!c.passes) EXPECT_THAT(result.errors, testing::HasSubstr("probe.cpp")) << c.what;
    }
}

} // namespace
} // namespace zv::test
