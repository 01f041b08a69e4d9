#include "support/system/private_keyring.h"

#include <csignal>
#include <stdexcept>

namespace zv::test {
namespace {

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

bool servesLoginCollection(const PrivateBus& bus) {
    return bus.hasOwner(kService) &&
           bus.call(kService, kServicePath, "org.freedesktop.Secret.Service.ReadAlias", {"default"})
                   .find(kLoginCollection) != std::string::npos;
}

} // namespace

PrivateKeyring::PrivateKeyring(const PrivateBus& bus) : bus_(bus) {
    start();
}

void PrivateKeyring::start() {
    daemon_.emplace(Command{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                    EnvironmentChanges{{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                                       {"HOME", folder_.path()},
                                       {"XDG_DATA_HOME", folder_.path()},
                                       {"XDG_RUNTIME_DIR", folder_.path()},
                                       {"GNOME_KEYRING_CONTROL", std::nullopt}});
    daemon_->send("test password");
    daemon_->closeInput();
    if (!waitUntil([this] { return !daemon_->running() || servesLoginCollection(bus_); }) || !daemon_->running()) {
        throw std::runtime_error("the keyring did not start: " + daemon_->errors());
    }
}

void PrivateKeyring::stop() {
    daemon_.reset();
    if (!waitUntil([this] { return !bus_.hasOwner(kService); })) throw std::runtime_error("the keyring did not stop");
}

void PrivateKeyring::restart() {
    stop();
    start();
}

void PrivateKeyring::lock() {
    bus_.call(kService, kServicePath, "org.freedesktop.Secret.Service.Lock",
              {std::string("[objectpath '") + kLoginCollection + "']"});
}

void PrivateKeyring::freeze() {
    daemon_.value().signal(SIGSTOP);
}

void PrivateKeyring::thaw() {
    daemon_.value().signal(SIGCONT);
}

} // namespace zv::test
