#include "airhushd/peer_access.h"

#include "airhushd/protocol.h"

#include <grp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace zv {

zv_awh_access zv_awh_access_rule() {
    zv_awh_access access;
    group entry{};
    group* found = nullptr;
    std::vector<char> text(1024);
    // A group with many members needs a larger buffer for their names.
    while (::getgrnam_r(access.group_name.c_str(), &entry, text.data(), text.size(), &found) == ERANGE) {
        text.resize(text.size() * 2);
    }
    if (found) access.group = found->gr_gid;
    return access;
}

std::optional<zv_awh_peer_id> zv_awh_peer_identity(int socket) {
    const std::optional<ucred> credentials = zv_awh_peer(socket);
    if (!credentials) return std::nullopt;
    zv_awh_peer_id peer{credentials->pid, credentials->uid, credentials->gid, std::vector<gid_t>(64)};
    auto size = static_cast<socklen_t>(peer.groups.size() * sizeof(gid_t));
    // Too small a buffer is told the size that it needs.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERGROUPS, peer.groups.data(), &size) != 0) {
        if (errno != ERANGE) return std::nullopt;
        peer.groups.resize(size / sizeof(gid_t));
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERGROUPS, peer.groups.data(), &size) != 0) return std::nullopt;
    }
    peer.groups.resize(size / sizeof(gid_t));
    return peer;
}

bool zv_awh_may_hold(const zv_awh_access& access, const zv_awh_peer_id& peer) {
    if (peer.uid == 0) return true;
    return access.group &&
           (peer.gid == *access.group || std::ranges::find(peer.groups, *access.group) != peer.groups.end());
}

std::string zv_awh_describe(const ClientRequirement& ours, const zv_awh_peer_id& peer) {
    std::string text = "pid " + std::to_string(peer.pid) + ", uid " + std::to_string(peer.uid) + ", ";
    const std::filesystem::path program = zv_awh_executable(peer.pid);
    if (program.empty()) {
        std::string name;
        std::getline(std::ifstream("/proc/" + std::to_string(peer.pid) + "/comm"), name);
        return text + "«" + name + "»";
    }
    return text + (std::ranges::find(ours, program) != ours.end() ? program.filename().string() : program.string());
}

} // namespace zv
