#include "os/desktop/bus_connection.h"

#include "os/folders.h"

#include <cstdlib>
#include <tuple>

namespace zv::os::bus {
namespace {

constexpr int kAnswerLimitMs = 2000;
constexpr Object kBusItself{DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS};

/// libdbus would remember the first address that it saw, and launch a session bus where there is none.
std::string addressOf(DBusBusType type) {
    const bool isSystem = type == DBUS_BUS_SYSTEM;
    if (const char* given = std::getenv(isSystem ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS"))
        return given;
    return "unix:path=" + (isSystem ? "/run/dbus/system_bus_socket" : (folder(Folder::runtime) / "bus").string());
}

} // namespace

std::optional<bool> booleanIn(const Message& message) {
    DBusMessageIter argument;
    if (!message || !dbus_message_iter_init(message.get(), &argument)) return std::nullopt;
    DBusMessageIter value = argument;
    // The desktop portal wraps a setting in two variants.
    while (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&value, &inner);
        value = inner;
    }
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) return std::nullopt;
    dbus_bool_t result = FALSE;
    dbus_message_iter_get_basic(&value, &result);
    return result != FALSE;
}

Connection::Connection(DBusBusType type) : connection_(dbus_connection_open_private(addressOf(type).c_str(), nullptr)) {
    // Greeting the bus ourselves keeps even this within our time limit.
    if (connection_ && !call(kBusItself, "Hello")) dbus_connection_close(connection_);
}

Connection::~Connection() {
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

Message Connection::call(const Object& object, const char* method, const std::vector<std::string>& arguments) {
    const Message request(dbus_message_new_method_call(object.service, object.path, object.interface, method));
    if (!connection_ || !request) return nullptr;
    for (const std::string& argument : arguments) {
        const char* text = argument.c_str();
        // libdbus aborts on a text that is not UTF-8.
        if (!dbus_validate_utf8(text, nullptr)) return nullptr;
        dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    }
    return Message(dbus_connection_send_with_reply_and_block(connection_, request.get(), kAnswerLimitMs, nullptr));
}

std::optional<bool> Connection::booleanProperty(const Object& object, const char* name) {
    return booleanIn(call({object.service, object.path, DBUS_INTERFACE_PROPERTIES}, "Get", {object.interface, name}));
}

void Connection::subscribe(const std::string& matchRule) {
    std::ignore = call(kBusItself, "AddMatch", {matchRule});
}

int Connection::descriptor() const {
    int descriptor = -1;
    const bool isOpen = connection_ && dbus_connection_get_is_connected(connection_);
    return isOpen && dbus_connection_get_unix_fd(connection_, &descriptor) ? descriptor : -1;
}

Message Connection::nextMessage() {
    if (!connection_) return nullptr;
    dbus_connection_read_write(connection_, 0);
    return Message(dbus_connection_pop_message(connection_));
}

} // namespace zv::os::bus
