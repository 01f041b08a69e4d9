#include "support/basics/private_home.h"

#include <cstdlib>

namespace zv::test {
namespace {

void assign(const char* name, const std::optional<std::string>& value) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): its owner makes it while no other thread reads the environment.
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
}

} // namespace

// Directly in /tmp even when nested, since the path of a Unix socket may have only 107 bytes.
PrivateHome::PrivateHome() : folder_("/tmp") {
    set("HOME", path());
    setToNewFolder("XDG_CONFIG_HOME", ".config");
    setToNewFolder("XDG_CACHE_HOME", ".cache");
    setToNewFolder("XDG_DATA_HOME", ".local/share");
    setToNewFolder("XDG_STATE_HOME", ".local/state");
    setToNewFolder("XDG_RUNTIME_DIR", "run");
    setToNewFolder("TMPDIR", "tmp");

    // Addresses that lead nowhere: without one, libraries find or launch a real bus.
    set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (path() / "no-bus").string());
    set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (path() / "no-bus").string());
    if (!std::getenv("ZV_TEST_QPA_PLATFORM")) set("DISPLAY", std::nullopt);
    for (const char* name : {"WAYLAND_DISPLAY", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "LANGUAGE", "PERFORMER_LANG",
                             "ZOLVANE_SERVICE_PROFILE", "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY"}) {
        set(name, std::nullopt);
    }
    set("LC_ALL", "C.UTF-8");
}

PrivateHome::~PrivateHome() {
    for (const auto& [name, value] : previous_) assign(name.c_str(), value);
}

void PrivateHome::set(const char* name, const std::optional<std::string>& value) {
    const char* current = std::getenv(name);
    previous_.emplace(name, current ? std::optional<std::string>(current) : std::nullopt);
    assign(name, value);
}

void PrivateHome::setToNewFolder(const char* name, const char* folder) {
    std::filesystem::create_directories(path() / folder);
    std::filesystem::permissions(path() / folder, std::filesystem::perms::owner_all);
    set(name, path() / folder);
}

} // namespace zv::test
