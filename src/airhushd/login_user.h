#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Whom a client acts for, so that the daemon's limits hold per person and not per uid. A user may take any of
/// the subordinate uids that /etc/subuid gives them, in user namespaces of their own (`unshare --map-auto`), and
/// nothing else: so a client's uid counts for the user other than root that owns it there, or else for itself.
///
/// The login uid of a process (/proc/PID/loginuid) decides nothing: a process whose login uid is unset, as a user's
/// services are started, may set it to any value. The namespace's owner cannot be read either, since the daemon
/// may not look into other users' processes. Service thread only.
namespace zv {

/// One line of /etc/subuid: `count` uids from `first` belong to `owner`.
struct zv_awh_subordinate_ids {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    uid_t owner = 0;

    bool operator==(const zv_awh_subordinate_ids&) const = default;
};

/// The lines "NAME:FIRST:COUNT", where NAME is a user's name or number. Lines that do not parse, and names that
/// `uidOfName` does not know, are left out.
std::vector<zv_awh_subordinate_ids>
zv_awh_parse_subordinate_ids(std::string_view text,
                             const std::function<std::optional<uid_t>(const std::string&)>& uidOfName);

class zv_awh_login_users {
public:
    explicit zv_awh_login_users(std::string path = "/etc/subuid") : path_(std::move(path)) {}

    /// The user for whom a client of this uid acts. The file is read again whenever it has changed.
    uid_t of(uid_t uid);

private:
    void refresh();

    std::string path_;
    std::optional<timespec> read_;
    ino_t inode_ = 0;
    off_t size_ = 0;
    std::vector<zv_awh_subordinate_ids> ranges_;
};

} // namespace zv
