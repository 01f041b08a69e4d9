#pragma once

#include <stop_token>

namespace zv {
struct zv_pc;
}

namespace zv::network {

/// The body of the network thread. It serves each session that is attached, and between sessions keeps the
/// session core polled and the snapshot fresh.
void runNetworkThread(zv_pc& engine, const std::stop_token& stop);

} // namespace zv::network
