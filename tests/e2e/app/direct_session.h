#pragma once

#include "standins/producer/producer.h"
#include "support/app/running_application.h"
#include "support/basics/private_home.h"

#include <gtest/gtest.h>

namespace zv::test {

/// The real program, connected straight to a stand-in producer.
class DirectSession : public testing::Test {
protected:
    /// Returns when the window shows the producer.
    void start(const std::string& producerName = "Mira", Command arguments = {"--sim-card"},
               const EnvironmentChanges& environment = {});

    /// A parameter as the producer last heard of it.
    [[nodiscard]] zv_pval reported(const std::string& name) const { return producer->performer().params[name]; }
    [[nodiscard]] bool waitForLevel(const std::string& name, double level) const;

    /// The producer records a take and keeps it; succeeds once the window has shown both.
    [[nodiscard]] testing::AssertionResult recordTake(int take);
    /// Ends the program as the desktop does at logout; succeeds when it exits cleanly.
    [[nodiscard]] testing::AssertionResult quitBySignal();

    std::string producerName;
    PrivateHome home;
    std::optional<PrivateDisplay> display;
    std::optional<standin::Producer> producer;
    std::optional<RunningApplication> app;
};

} // namespace zv::test
