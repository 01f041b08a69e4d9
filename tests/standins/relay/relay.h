#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace zv::standin {

/// A relay node on a thread of its own. One port number serves TLS, plain TCP and QUIC. It pairs a
/// producer and a performer by token, forwards their frames, hands out UDP tickets and answers probes.
/// Every member may be called from any thread.
class Relay {
public:
    struct Options {
        std::string address = "127.0.0.1";
        std::uint16_t port = 0; ///< 0 takes a free one.
        std::string certificatePem;
        std::string keyPem;
        std::string name = "test-1";
        std::string token; ///< The only one accepted; empty accepts any.

        unsigned udpPorts = 2; ///< 0 hands out no tickets.
        unsigned kbps = 20000; ///< The limit that tickets name; 0 names none.
        bool isOld = false;    ///< Knows neither caps nor probes.
        bool quicDatagrams = true;
        unsigned quicStreams = 2; ///< How many streams a QUIC client may open.
    };

    struct Faults {
        bool udpBlocked = false; ///< The legs' datagrams vanish.
        bool tcpFrozen = false;  ///< Paired TCP connections are neither read nor written.
        /// Each leg datagram of live audio is followed by a replay, a copy with a flipped bit and
        /// a reflection to its sender, both as they are and, resealed by the relay, of the envelope inside.
        bool tampering = false;
        /// QUIC streams are read no more often than this, as by a busy relay, and what a client sent
        /// but was not read yet is lost when that client closes its connection.
        unsigned quicReadEveryMs = 0;
    };

    struct Observed {
        unsigned pairs = 0;
        std::uint64_t legDatagrams = 0; ///< Forwarded data datagrams of UDP legs.
        std::set<unsigned> frameTypes;  ///< Of every frame that passed, on any flow.
        std::set<std::string> helloLines;
    };

    /// Throws when it cannot listen, or the certificate is unusable.
    explicit Relay(Options options);
    ~Relay();

    [[nodiscard]] std::uint16_t port() const;

    void setFaults(Faults faults);
    /// Closes every connection, as a restart would.
    void dropConnections();
    [[nodiscard]] Observed observed() const;

private:
    class Node;
    std::unique_ptr<Node> node_;
    std::jthread thread_;
};

} // namespace zv::standin
