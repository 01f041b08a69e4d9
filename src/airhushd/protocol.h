#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// What airhushd and its clients say to each other over a SOCK_SEQPACKET Unix socket.
/// A packet is a dictionary of "key=value" lines; every request gets one reply, in order.
namespace zv {

constexpr const char* kAwdlInterface = "awdl0";
constexpr std::size_t kAwhMaxPacketBytes = 512;

/// The user that a client requires of the daemon.
constexpr uid_t zv_awh_helper_req = 0;

enum class AwhOp { unknown, hold, beat, release, status };

struct zv_awh_reply {
    bool ok = false;
    int up = 0;
    int snap = 0;
    int holders = 0;
    std::string err; ///< Sent only when not empty.
};

/// Exact and case-sensitive.
AwhOp zv_awh_op(std::string_view text);

std::string zv_awh_encode_request(std::string_view op);
AwhOp zv_awh_decode_request(std::string_view packet);

std::string zv_awh_encode_reply(const zv_awh_reply& reply);
/// Missing members read as false, 0 and empty.
zv_awh_reply zv_awh_decode_reply(std::string_view packet);

/// Where the daemon with this service name listens: in /run/vantrell, or in AIRHUSHD_SOCKET_DIR when set.
std::string zv_awh_socket_path(std::string_view service);

/// None when the path is too long for a Unix socket.
std::optional<sockaddr_un> zv_awh_socket_address(const std::string& path);

/// Who is at the other end of a connected socket, as the kernel saw it at connection time.
std::optional<ucred> zv_awh_peer(int socket);

} // namespace zv
