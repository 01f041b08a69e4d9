#pragma once

/// The application that a fuzz target's code needs, for its event loop and its timers. libFuzzer makes it once,
/// before the first input. Include this in the one source of a target.

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static const QCoreApplication application(*argc, *argv);
    return 0;
}
