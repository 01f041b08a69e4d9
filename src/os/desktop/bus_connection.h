#pragma once

/// The little of D-Bus that this module needs, over libdbus.

#include <dbus/dbus.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::os::bus {

struct Object {
    const char* service;
    const char* path;
    const char* interface;
};

inline constexpr Object kLoginManager{"org.freedesktop.login1", "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager"};
/// The session of whoever asks.
inline constexpr Object kOwnSession{"org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                    "org.freedesktop.login1.Session"};
inline constexpr Object kDesktopSettings{"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                         "org.freedesktop.portal.Settings"};
inline constexpr Object kScreenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                     "org.freedesktop.ScreenSaver"};

struct MessageReleaser {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageReleaser>;

/// The first argument of a message, when it is a boolean or variants around one.
[[nodiscard]] std::optional<bool> booleanIn(const Message& message);

/// A connection of our own, for one thread at a time. Without a bus every call on it gives nothing.
class Connection {
public:
    explicit Connection(DBusBusType type);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Null for an error, or when no answer came in time.
    [[nodiscard]] Message call(const Object& object, const char* method,
                               const std::vector<std::string>& arguments = {});
    [[nodiscard]] std::optional<bool> booleanProperty(const Object& object, const char* name);

    void subscribe(const std::string& matchRule);
    /// Readable when `nextMessage` may have something; -1 once the bus is gone.
    [[nodiscard]] int descriptor() const;
    /// Never waits.
    [[nodiscard]] Message nextMessage();

private:
    DBusConnection* connection_ = nullptr;
};

} // namespace zv::os::bus
