#include "os/folders.h"

#include "os/files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace zv::os {
namespace {

using Path = std::filesystem::path;

/// The base-directory convention treats a relative path as unset.
Path absolutePathIn(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? Path(value) : Path();
}

Path homeFolder() {
    if (Path home = absolutePathIn("HOME"); !home.empty()) return home;
    std::array<char, 4096> strings{};
    passwd entry{};
    passwd* found = nullptr;
    ::getpwuid_r(::getuid(), &entry, strings.data(), strings.size(), &found);
    return found ? Path(found->pw_dir) : Path("/");
}

Path baseFolder(const char* variable, const char* belowHome) {
    const Path chosen = absolutePathIn(variable);
    return chosen.empty() ? homeFolder() / belowHome : chosen;
}

bool isOurPrivateFolder(const Path& path) {
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

Path temporaryFolder() {
    const Path chosen = absolutePathIn("TMPDIR");
    Path shared = (chosen.empty() ? Path("/tmp") : chosen) / ("zolvane-" + std::to_string(::geteuid()));
    ::mkdir(shared.c_str(), S_IRWXU);
    if (isOurPrivateFolder(shared)) return shared;

    // Anyone can take a name in /tmp first; nobody else can in our cache, whose folders we make private whatever
    // the umask says.
    const Path fallback = folder(Folder::cache) / "ZOLVANE" / "tmp";
    static_cast<void>(createPrivateFolders(fallback));
    ::chmod(fallback.c_str(), S_IRWXU);
    return fallback;
}

Path runtimeFolder() {
    const Path chosen = absolutePathIn("XDG_RUNTIME_DIR");
    return chosen.empty() ? temporaryFolder() : chosen;
}

} // namespace

Path folder(Folder which) {
    switch (which) {
    case Folder::home: return homeFolder();
    case Folder::data: return baseFolder("XDG_DATA_HOME", ".local/share");
    case Folder::logs: return baseFolder("XDG_STATE_HOME", ".local/state");
    case Folder::cache: return baseFolder("XDG_CACHE_HOME", ".cache");
    case Folder::config: return baseFolder("XDG_CONFIG_HOME", ".config");
    case Folder::runtime: return runtimeFolder();
    case Folder::temporary: return temporaryFolder();
    }
    return {};
}

Path executablePath() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

} // namespace zv::os
