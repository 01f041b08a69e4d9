#pragma once

#include "airhushd/client_requirement.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

/// Who may ask the daemon to hold the interface down: whoever may change a network interface on this computer,
/// that is root and the members of one group. The program that a client runs decides nothing, since its user
/// can make any program look like ours; it only describes the client in the log.
namespace zv {

/// The group whose members may hold, as for the other network tools of the system.
constexpr const char* kAwhGroupName = "netdev";

struct zv_awh_access {
    std::string group_name = kAwhGroupName;
    std::optional<gid_t> group; ///< None when the computer has no such group: then root alone may hold.
};

/// Looks the group up in the user database.
zv_awh_access zv_awh_access_rule();

/// A client as the kernel saw it when it connected; what it runs or does later changes none of it.
struct zv_awh_peer_id {
    int pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; ///< Its supplementary groups.
};

/// None when the kernel cannot say.
std::optional<zv_awh_peer_id> zv_awh_peer_identity(int socket);

bool zv_awh_may_hold(const zv_awh_access& access, const zv_awh_peer_id& peer);

/// "pid 12, uid 1000, PerformerApp" for the log: the allowed program by name, another by its path, and one whose
/// path the daemon may not read by the name that it gives itself, in guillemets.
std::string zv_awh_describe(const ClientRequirement& ours, const zv_awh_peer_id& peer);

} // namespace zv
