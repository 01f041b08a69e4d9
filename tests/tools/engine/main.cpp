#include "engine/session/engine.h"
#include "tools/engine/engine_options.h"

#include <cstdio>
#include <stdexcept>

namespace {

void waitForALine() {
    for (int read = std::getchar(); read != '\n' && read != EOF; read = std::getchar()) {}
}

/// For the tests, which widen the moment between the start's first look for its device and the card's opening.
void holdBeforeTheCard() {
    std::fputs("zv-engine: holding before the card\n", stdout);
    std::fflush(stdout);
    waitForALine();
}

} // namespace

int main(int argc, char** argv) try {
    const zv::test::CommandLine line = zv::test::CommandLine::taken(argc, argv);
    if (line.has("--help")) {
        std::fputs(zv::test::kEngineUsage, stdout);
        return 0;
    }
    line.refuseUnknown(zv::test::kEngineOptions);
    // A stop that comes while the start waits for its device gives the wait up; the start then ends with its code.
    zv::test::StopRequest stop;
    const zv::zv_log_ptr log = zv::zv_log_open(line.text("--log").value_or(""), false);
    const auto roomKey = zv::test::roomKeyFromEnvironment();

    zv::zv_pc_cfg config = zv::test::engineConfigFrom(line);
    config.log = log.get();
    config.room_secret = roomKey ? &*roomKey : nullptr;
    config.give_up = &stop.asked();
    if (line.has("--test-hold-before-card")) config.test_before_card = holdBeforeTheCard;

    int code = zv::start_code::ok;
    if (const zv::zv_pc_ptr engine = zv::zv_pc_start(config, &code)) {
        if (line.has("--test-leave-on-line")) {
            waitForALine();
            std::puts(zv::zv_pc_detach(engine.get()) == 0 ? "zv-engine: left the session" : "zv-engine: no session");
            std::fflush(stdout);
        }
        stop.wait();
    }
    return code;
} catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "zv-engine: %s\n", error.what());
    return zv::start_code::badSettings;
}
