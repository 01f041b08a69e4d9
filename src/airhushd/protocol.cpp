#include "airhushd/protocol.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace zv {
namespace {

std::string member(std::string_view key, std::string_view value) {
    return std::string(key).append("=").append(value).append("\n");
}

std::string_view textOf(std::string_view packet, std::string_view key) {
    while (!packet.empty()) {
        const std::string_view line = packet.substr(0, packet.find('\n'));
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && line.substr(0, equals) == key) return line.substr(equals + 1);
        packet.remove_prefix(std::min(line.size() + 1, packet.size()));
    }
    return {};
}

int numberOf(std::string_view packet, std::string_view key) {
    const std::string_view text = textOf(packet, key);
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

} // namespace

AwhOp zv_awh_op(std::string_view text) {
    if (text == "hold") return AwhOp::hold;
    if (text == "beat") return AwhOp::beat;
    if (text == "release") return AwhOp::release;
    if (text == "status") return AwhOp::status;
    return AwhOp::unknown;
}

std::string zv_awh_encode_request(std::string_view op) {
    return member("op", op);
}

AwhOp zv_awh_decode_request(std::string_view packet) {
    return zv_awh_op(textOf(packet, "op"));
}

std::string zv_awh_encode_reply(const zv_awh_reply& reply) {
    std::string packet = member("ok", reply.ok ? "1" : "0");
    packet += member("up", std::to_string(reply.up));
    packet += member("snap", std::to_string(reply.snap));
    packet += member("holders", std::to_string(reply.holders));
    if (!reply.err.empty()) packet += member("err", reply.err);
    return packet;
}

zv_awh_reply zv_awh_decode_reply(std::string_view packet) {
    return {
        .ok = numberOf(packet, "ok") == 1,
        .up = numberOf(packet, "up"),
        .snap = numberOf(packet, "snap"),
        .holders = numberOf(packet, "holders"),
        .err = std::string(textOf(packet, "err")),
    };
}

std::string zv_awh_socket_path(std::string_view service) {
    const char* folder = std::getenv("AIRHUSHD_SOCKET_DIR");
    return std::string(folder && *folder ? folder : "/run/vantrell").append("/").append(service);
}

std::optional<sockaddr_un> zv_awh_socket_address(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    return address;
}

std::optional<ucred> zv_awh_peer(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
    return peer;
}

} // namespace zv
