#include "standins/relay/relay.h"

#include "standins/relay/node.h"

namespace zv::standin {

Relay::Relay(Options options)
    : node_(std::make_unique<Node>(std::move(options))), thread_([this](const std::stop_token& stop) {
          while (!stop.stop_requested()) node_->runRound();
      }) {}

Relay::~Relay() = default;

std::uint16_t Relay::port() const {
    return node_->port;
}

void Relay::setFaults(Faults faults) {
    const std::scoped_lock lock(node_->mutex);
    node_->faults = faults;
}

void Relay::dropConnections() {
    const std::scoped_lock lock(node_->mutex);
    node_->dropRequested = true;
}

Relay::Observed Relay::observed() const {
    const std::scoped_lock lock(node_->mutex);
    return node_->observed;
}

} // namespace zv::standin
