#include "engine/session/engine.h"
#include "tools/engine/engine_options.h"

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) try {
    const zv::test::CommandLine line = zv::test::CommandLine::taken(argc, argv);
    if (line.has("--help")) {
        std::fputs(zv::test::kEngineUsage, stdout);
        return 0;
    }
    const zv::test::TerminationSignals termination;
    const zv::zv_log_ptr log = zv::zv_log_open(line.text("--log").value_or(""), false);
    const auto roomKey = zv::test::roomKeyFromEnvironment();

    zv::zv_pc_cfg config = zv::test::engineConfigFrom(line);
    config.log = log.get();
    config.room_secret = roomKey ? &*roomKey : nullptr;

    int code = zv::start_code::ok;
    if (const zv::zv_pc_ptr engine = zv::zv_pc_start(config, &code)) termination.wait();
    return code;
} catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "zv-engine: %s\n", error.what());
    return zv::start_code::badSettings;
}
