#pragma once

#include <filesystem>

namespace zv::os {

/// The places where a user's files belong.
enum class Folder {
    home,      ///< $HOME, else the account's home folder
    data,      ///< application support: $XDG_DATA_HOME, else ~/.local/share
    logs,      ///< $XDG_STATE_HOME, else ~/.local/state
    cache,     ///< $XDG_CACHE_HOME, else ~/.cache
    config,    ///< preferences: $XDG_CONFIG_HOME, else ~/.config
    runtime,   ///< sockets and locks: $XDG_RUNTIME_DIR, else the temporary folder
    temporary, ///< zolvane-UID in $TMPDIR, else in /tmp; only this user can enter it
};

/// The one source of folder paths; callers append their own names ("ZOLVANE/calib.json").
/// Reads the environment on every call. Only the temporary folder is created here.
[[nodiscard]] std::filesystem::path folder(Folder which);

/// The running program's own file; empty when the system does not tell.
[[nodiscard]] std::filesystem::path executablePath();

} // namespace zv::os
