#include "support/engine/engine_process.h"

#include "os/files.h"
#include "support/basics/build_paths.h"
#include "support/basics/wait.h"

namespace zv::test {

Command engineCommand(const PrivateHome& home, const std::string& producer) {
    return {programPath("zv-engine"), "--sim-card", "--sim-in24", "--mem", "off",
            "--bb-low-disk-ok",       "--connect",  producer,     "--log", home.path() / "engine.log"};
}

bool waitUntilTheCardRuns(const PrivateHome& home) {
    const std::filesystem::path log = home.path() / "engine.log";
    return waitUntil([&] { return os::readFile(log).value_or("").find(".caf (c0") != std::string::npos; });
}

} // namespace zv::test
