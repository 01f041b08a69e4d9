#include "tools/rehearse/results_folder.h"

#include "os/files.h"
#include "os/folders.h"
#include "standins/service/service.h"
#include "support/system/child_process.h"

#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace zv::rehearsal {

std::filesystem::path newResultsFolder() {
    std::string pattern = (os::folder(os::Folder::temporary) / "zolvane-rehearsal-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::system_error(os::lastError(), "make the results folder");
    return pattern;
}

void nameTheServiceHosts(const std::filesystem::path& results) {
    test::mustRun({"ip", "link", "set", "lo", "up"});
    std::string named = "127.0.0.1 localhost\n";
    for (const test::NamedHost& host : standin::Service::hosts()) named += host.address + ' ' + host.name + '\n';
    const std::filesystem::path hosts = results / "hosts";
    if (const std::error_code failure = os::writeFileAtomically(hosts, named, os::kPublicFileMode)) {
        throw std::system_error(failure, "write the service's hosts");
    }
    if (::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        throw std::system_error(os::lastError(), "mount /etc/hosts");
    }
}

} // namespace zv::rehearsal
