#include "launch_checks.h"

#include "os/files.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/system/child_process.h"
#include "support/system/private_bus.h"

namespace zv::test {

namespace fs = std::filesystem;

void writeTellingProgram(const fs::path& path, const fs::path& said) {
    // The name of `said` is plain, so that it stands in the script between single quotes.
    if (os::writeFileAtomically(
            path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$ZOLVANE_LOG_FILE\" >'" + said.string() + "'\nexit 3\n", 0755)) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string saidWhenLaunched(const fs::path& entry, const fs::path& said, const std::string& expected) {
    // The launcher is kept until the program has spoken, since what it started ends with it.
    ChildProcess launcher(
        {"gio", "launch", entry},
        {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"DISPLAY", std::nullopt}, {"ZOLVANE_LOG_FILE", std::nullopt}});
    std::ignore = waitUntil([&] { return os::readFile(said) == expected; });
    const std::string spoken = os::readFile(said).value_or("nothing");
    fs::remove(said);
    return spoken;
}

std::string saidWhenActivated(const fs::path& service, const std::string& name, const fs::path& said) {
    // The bus's configuration is XML, which would have to quote the folder's name: the service is read from a
    // folder of a plain name instead, as it is the same file wherever it lies.
    const TempFolder services;
    fs::copy_file(service, services / (name + ".service"));
    const PrivateBus bus(PrivateBus::Use::apart, services.path());
    const CommandResult activated =
        runCommand({"gdbus", "call", "--address", bus.address(), "--dest", "org.freedesktop.DBus", "--object-path", "/",
                    "--method", "org.freedesktop.DBus.StartServiceByName", name, "0"});
    if (activated.errors.find("exited with status 3") == std::string::npos) return "nothing: " + activated.errors;
    const std::string spoken = os::readFile(said).value_or("nothing");
    fs::remove(said);
    return spoken;
}

} // namespace zv::test
