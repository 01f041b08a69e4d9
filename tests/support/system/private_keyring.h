#pragma once

#include "support/basics/temp_folder.h"
#include "support/system/child_process.h"
#include "support/system/private_bus.h"

#include <optional>

namespace zv::test {

/// A real Secret Service on a private bus, running and unlocked from the start.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const PrivateBus& bus);

    /// Ends the daemon; its files stay for the next `start`.
    void stop();
    /// Starts the daemon, unlocked.
    void start();
    void restart();

    /// Nobody is there to answer a prompt, so only `restart` unlocks it again.
    void lock();

    /// A frozen daemon keeps its name on the bus and answers nothing.
    void freeze();
    void thaw();

private:
    const PrivateBus& bus_;
    TempFolder folder_{"/tmp"};
    std::optional<ChildProcess> daemon_;
};

} // namespace zv::test
