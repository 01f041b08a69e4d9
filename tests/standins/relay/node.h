#pragma once

#include "standins/relay/client.h"
#include "standins/relay/relay.h"

#include <list>
#include <mutex>
#include <vector>

namespace zv::standin {

/// The relay's state and its event loop. `mutex` guards the public members and is held during a round.
class Relay::Node {
public:
    explicit Node(Options options);

    void runRound();

    std::mutex mutex;
    std::uint16_t port = 0;
    Faults faults;
    Observed observed;
    bool dropRequested = false;

private:
    // node.cpp: connections and forwarding
    void listen();
    void waitForInput();
    [[nodiscard]] bool isFrozen(const RelayClient& client) const;
    [[nodiscard]] bool mayRead(const RelayClient& client) const;
    [[nodiscard]] bool isQuicReadDue(const RelayClient& client) const;
    void receiveQuic(const sockaddr_in& source, ByteView packet);
    void serve(RelayClient& client);
    void forwardFrames(zv_buf& from, const std::function<void(ByteView)>& to);
    void forwardQuicFlows(RelayClient& client);
    void observeMessage(ByteView message);
    void removeClosed();

    // greeting.cpp: the text lines
    void greet(RelayClient& client, std::string_view line);
    void answerProbe(RelayClient& client, const std::string& token);
    void pair(RelayClient& client);
    void welcome(RelayClient& client);

    // legs.cpp: the UDP legs
    void receiveLeg(int socket, const sockaddr_in& source, ByteView datagram);
    void tamper(RelayClient& sender, const LegMessage& message, ByteView original, ByteView forwarded);

    Options options_;
    TlsCredentials identity_;
    os::FileDescriptor listener_;
    os::FileDescriptor quicSocket_;
    std::vector<os::FileDescriptor> legSockets_;
    std::list<RelayClient> clients_;
};

} // namespace zv::standin
