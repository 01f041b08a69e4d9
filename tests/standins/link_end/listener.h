#pragma once

#include "engine/link/connection.h"
#include "os/file_descriptor.h"

#include <cstdint>
#include <string>

namespace zv::standin {

/// A non-blocking socket bound to an address; port 0 takes a free one. They throw when that fails.
[[nodiscard]] os::FileDescriptor listenTcp(const std::string& address, std::uint16_t port);
[[nodiscard]] os::FileDescriptor bindUdp(const std::string& address, std::uint16_t port);

[[nodiscard]] std::uint16_t portOf(const os::FileDescriptor& socket);

/// The next waiting connection, if there is one.
[[nodiscard]] os::FileDescriptor acceptNext(const os::FileDescriptor& listener);

/// Makes an accepted socket the carrier of a connection, which is then connected.
void adoptSocket(os::FileDescriptor socket, zv_xc& xc);

} // namespace zv::standin
