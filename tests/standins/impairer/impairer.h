#pragma once

#include "engine/util/clock.h"
#include "os/file_descriptor.h"
#include "support/system/namespaces.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zv::standin {

/// A bad network between the calling thread's network namespace and another: a TUN device in each,
/// and a thread that carries IP packets between them. It treats both directions alike, and its
/// chances are drawn from a seed. Only inside a test's own namespaces; any thread may steer it.
class Impairer {
public:
    struct Conditions {
        double loss = 0;    ///< The chance that a packet vanishes.
        double delayMs = 0; ///< One way.
        double reorder = 0; ///< The chance that a packet takes `reorderMs` longer.
        double reorderMs = 10;
        double kbps = 0; ///< 0 for no limit; what would queue for more than 200 ms is dropped.
        bool blackout = false;
        bool tcpBlocked = false;
        bool udpBlocked = false;
    };

    /// The addresses are dotted and share a /24.
    Impairer(const std::string& addressHere, const test::NetworkNamespace& other, const std::string& addressThere,
             std::uint32_t seed = 1);

    void set(const Conditions& conditions);
    [[nodiscard]] std::uint64_t droppedPackets() const;

private:
    using Packet = std::vector<std::uint8_t>;

    struct Direction {
        os::FileDescriptor source;
        std::mt19937 chances;
        Ticks lineFreeAt = 0;
        std::multimap<Ticks, Packet> underWay; ///< By time of arrival.
    };

    void carry();
    void admit(Direction& direction, Packet packet, Ticks now);

    mutable std::mutex mutex_;
    Conditions conditions_;
    std::uint64_t dropped_ = 0;
    std::array<Direction, 2> directions_;
    std::jthread thread_;
};

} // namespace zv::standin
