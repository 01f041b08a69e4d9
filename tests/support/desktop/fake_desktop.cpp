#include "support/desktop/fake_desktop.h"

#include <fcntl.h>
#include <poll.h>

#include <stdexcept>

namespace zv::test {
namespace {

constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr int kStopCheckMs = 10;

void appendBoolean(DBusMessage* message, bool value) {
    const dbus_bool_t wide = value;
    dbus_message_append_args(message, DBUS_TYPE_BOOLEAN, &wide, DBUS_TYPE_INVALID);
}

void appendBooleanVariant(DBusMessage* message, bool value) {
    const dbus_bool_t wide = value;
    DBusMessageIter arguments;
    DBusMessageIter variant;
    dbus_message_iter_init_append(message, &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &wide);
    dbus_message_iter_close_container(&arguments, &variant);
}

/// As the settings portal answers: the value in a variant, in another.
void appendBooleanInTwoVariants(DBusMessage* message, bool value) {
    const dbus_bool_t wide = value;
    DBusMessageIter arguments;
    DBusMessageIter outer;
    DBusMessageIter inner;
    dbus_message_iter_init_append(message, &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, DBUS_TYPE_VARIANT_AS_STRING, &outer);
    dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &inner);
    dbus_message_iter_append_basic(&inner, DBUS_TYPE_BOOLEAN, &wide);
    dbus_message_iter_close_container(&outer, &inner);
    dbus_message_iter_close_container(&arguments, &outer);
}

bool asksForAnimations(DBusMessage* call) {
    const char* group = "";
    const char* key = "";
    return dbus_message_is_method_call(call, "org.freedesktop.portal.Settings", "Read") &&
           dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &group, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID) &&
           std::string(group) == "org.gnome.desktop.interface" && std::string(key) == "enable-animations";
}

std::string propertyAskedFor(DBusMessage* call) {
    const char* interface = "";
    const char* name = "";
    if (!dbus_message_is_method_call(call, DBUS_INTERFACE_PROPERTIES, "Get")) return {};
    dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return std::string(interface) + "." + name;
}

} // namespace

FakeDesktop::FakeDesktop(const PrivateBus& bus)
    : bus_(bus), connection_(dbus_connection_open_private(bus.address().c_str(), nullptr)) {
    if (!connection_ || !dbus_bus_register(connection_, nullptr)) throw std::runtime_error("no bus");
    for (const char* name : {"org.freedesktop.login1", kScreenSaver, "org.freedesktop.portal.Desktop"})
        dbus_bus_request_name(connection_, name, 0, nullptr);
    thread_ = std::thread([this] { serve(); });
}

FakeDesktop::~FakeDesktop() {
    stopping_ = true;
    thread_.join();
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

void FakeDesktop::serve() {
    pollfd source{.events = POLLIN};
    dbus_connection_get_unix_fd(connection_, &source.fd);
    while (!stopping_) {
        ::poll(&source, 1, kStopCheckMs);
        const std::lock_guard lock(mutex_);
        dbus_connection_read_write(connection_, 0);
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) send(answer(message));
            dbus_message_unref(message);
        }
    }
}

DBusMessage* FakeDesktop::answer(DBusMessage* call) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    int ends[2];
    if (dbus_message_is_method_call(call, kLoginManager, "Inhibit") && dbus_message_has_signature(call, "ssss") &&
        ::pipe2(ends, O_CLOEXEC) == 0) {
        idleLock_.reset(ends[0]);
        const os::FileDescriptor clientEnd(ends[1]);
        dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &ends[1], DBUS_TYPE_INVALID);
    } else if (dbus_message_is_method_call(call, kScreenSaver, "Inhibit") && dbus_message_has_signature(call, "ss")) {
        screenSaverClient_ = dbus_message_get_sender(call);
        const dbus_uint32_t cookie = 1;
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
    } else if (dbus_message_is_method_call(call, kScreenSaver, "GetActive")) {
        appendBoolean(reply, screenAsleep_);
    } else if (asksForAnimations(call) && animations_ != kUnsaid) {
        appendBooleanInTwoVariants(reply, animations_ == 1);
    } else if (propertyAskedFor(call) == "org.freedesktop.login1.Manager.LidClosed") {
        appendBooleanVariant(reply, lidClosed_);
    } else if (propertyAskedFor(call) == "org.freedesktop.login1.Session.Active") {
        appendBooleanVariant(reply, sessionActive_);
    } else {
        dbus_message_unref(reply);
        return dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_METHOD, nullptr);
    }
    return reply;
}

void FakeDesktop::send(DBusMessage* message) {
    dbus_connection_send(connection_, message, nullptr);
    dbus_connection_flush(connection_);
    dbus_message_unref(message);
}

void FakeDesktop::announce(const char* path, const char* interface, const char* member, bool value) {
    DBusMessage* signal = dbus_message_new_signal(path, interface, member);
    appendBoolean(signal, value);
    const std::lock_guard lock(mutex_);
    send(signal);
}

void FakeDesktop::setScreenAsleep(bool asleep) {
    screenAsleep_ = asleep;
    announce("/org/freedesktop/ScreenSaver", kScreenSaver, "ActiveChanged", asleep);
}

void FakeDesktop::sleepAndWake() {
    for (const bool starts : {true, false})
        announce("/org/freedesktop/login1", kLoginManager, "PrepareForSleep", starts);
}

void FakeDesktop::setSessionActive(bool active) {
    sessionActive_ = active;
    const char* interface = "org.freedesktop.login1.Session";
    DBusMessage* signal =
        dbus_message_new_signal("/org/freedesktop/login1/session/_31", DBUS_INTERFACE_PROPERTIES, "PropertiesChanged");
    dbus_message_append_args(signal, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
    const std::lock_guard lock(mutex_);
    send(signal);
}

bool FakeDesktop::idleSleepInhibited() const {
    const std::lock_guard lock(mutex_);
    pollfd hangUp{.fd = idleLock_.get()};
    return idleLock_ && ::poll(&hangUp, 1, 0) == 0;
}

bool FakeDesktop::screenSaverInhibited() const {
    std::unique_lock lock(mutex_);
    const std::string client = screenSaverClient_;
    lock.unlock();
    return !client.empty() && bus_.hasOwner(client);
}

} // namespace zv::test
