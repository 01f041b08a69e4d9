#pragma once

#include "os/file_descriptor.h"
#include "support/system/private_bus.h"

#include <dbus/dbus.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace zv::test {

/// Plays logind, the screen saver and the settings portal on a private bus. The setters announce their change as the
/// real ones do.
class FakeDesktop {
public:
    explicit FakeDesktop(const PrivateBus& bus);
    ~FakeDesktop();

    void setLidClosed(bool closed) { lidClosed_ = closed; }
    /// The desktop's animation switch; until it is set the portal does not know the setting.
    void setAnimations(bool on) { animations_ = on ? 1 : 0; }
    void setScreenAsleep(bool asleep);
    void setSessionActive(bool active);
    void sleepAndWake();

    /// Whether the latest inhibition of each kind is still held.
    [[nodiscard]] bool idleSleepInhibited() const;
    [[nodiscard]] bool screenSaverInhibited() const;

private:
    void serve();
    DBusMessage* answer(DBusMessage* call);
    void announce(const char* path, const char* interface, const char* member, bool value);
    void send(DBusMessage* message);

    const PrivateBus& bus_;
    std::atomic<bool> lidClosed_{false};
    std::atomic<bool> screenAsleep_{false};
    std::atomic<bool> sessionActive_{true};
    std::atomic<bool> stopping_{false};
    static constexpr int kUnsaid = -1;
    std::atomic<int> animations_{kUnsaid};

    mutable std::mutex mutex_; ///< Guards the connection and what follows it.
    DBusConnection* connection_;
    os::FileDescriptor idleLock_;
    std::string screenSaverClient_;
    std::thread thread_;
};

} // namespace zv::test
