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
        double kbps = 0;      ///< 0 for no limit; what would queue for more than `queueMs` is dropped.
        double queueMs = 200; ///< How long a packet may wait behind the limit for its turn on the line.
        bool blackout = false;
        bool tcpBlocked = false;
        bool udpBlocked = false;
    };

    /// The addresses are dotted and share a /24.
    Impairer(const std::string& addressHere, const test::NetworkNamespace& other, const std::string& addressThere,
             std::uint32_t seed = 1);

    /// A new limit holds for the packets that still wait for the line as well, as on a link whose rate changes: those
    /// that queued behind a slow one leave at the new rate, each after its own delay.
    void set(const Conditions& conditions);
    [[nodiscard]] std::uint64_t droppedPackets() const;

private:
    using Packet = std::vector<std::uint8_t>;

    struct UnderWay {
        Packet packet;
        Ticks leavesLine = 0; ///< Once it has been sent at the limit; its delay follows.
    };

    struct Direction {
        os::FileDescriptor source;
        std::mt19937 chances;
        Ticks lineFreeAt = 0;
        std::multimap<Ticks, UnderWay> underWay; ///< By time of arrival.
    };

    void carry();
    void admit(Direction& direction, Packet packet, Ticks now);
    /// Puts what still waits for the line on it again, at the limit now in force.
    void reschedule(Direction& direction, Ticks now) const;
    [[nodiscard]] double sendingMs(const Packet& packet) const;

    mutable std::mutex mutex_;
    Conditions conditions_;
    std::uint64_t dropped_ = 0;
    std::array<Direction, 2> directions_;
    std::jthread thread_;
};

} // namespace zv::standin
