#include "engine/udp/udp_leg.h"

#include "engine/link/carrier.h"
#include "engine/link/sockets.h"
#include "engine/link/target.h"
#include "engine/wire/audio_frames.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

namespace zv {
namespace {

constexpr unsigned kDefaultRelayKbps = 4000;
/// What the relay counts for each datagram, and what the leg's own framing adds to a message.
constexpr double kRelayOverheadBytes = 52;
constexpr std::size_t kLegOverheadBytes = 38;

constexpr double kSecondRoundMs = 200;
constexpr double kLaterRoundMs = 400;
constexpr double kKeepaliveSeconds = 10;
constexpr std::size_t kRememberedNonces = 64;
constexpr int kMaxDatagramsPerPump = 256;

os::FileDescriptor refuseSocket(int error) {
    errno = error;
    return {};
}

os::FileDescriptor u_sock(const LegBinding& binding) {
    os::FileDescriptor socket = openUdpSocket();
    if (!socket) return socket;
    if (!binding.interface.empty() && !bindToInterface(socket.get(), binding.interface.c_str())) {
        return refuseSocket(ENXIO);
    }
    const auto host = binding.address.empty() ? in_addr{INADDR_ANY} : parseDotted(binding.address);
    if (!host) return refuseSocket(EINVAL);
    const sockaddr_in address = socketAddress(*host, binding.port);
    return bind(socket.get(), asGeneric(address), sizeof address) == 0 ? std::move(socket) : refuseSocket(errno);
}

void showLadderToTransport(zv_udp& leg) {
    if (leg.transport) leg.transport->ladder = leg.ladderOn && leg.live ? &leg.ladder : nullptr;
}

// Sending

void countSent(zv_udp& leg, std::size_t length) {
    ++leg.counters.sent;
    leg.counters.bytesSent += length;
}

void countRefused(zv_udp& leg, int error) {
    if (error == EAGAIN || error == ENOBUFS) {
        ++leg.counters.wouldBlock;
        leg.blocked = true;
    } else {
        ++leg.counters.sendErrors;
    }
}

/// Each datagram as `sendto` would have sent it, in order, each refusal counted as one of `sendto`'s. The kernel stops
/// at the first that it refuses without saying why, so that one heads the next call, which says why when it refuses
/// it again; one that the kernel takes at this second try, its buffer having drained meanwhile, counts as sent.
void sendGathered(zv_udp& leg) {
    zv_udp::Gathered& gathered = leg.gathered;
    std::array<iovec, zv_udp::Gathered::kDatagrams> pieces;
    std::array<mmsghdr, zv_udp::Gathered::kDatagrams> headers{};
    for (std::size_t index = 0; index < gathered.count; ++index) {
        pieces[index] = {.iov_base = gathered.datagrams[index].data(), .iov_len = gathered.lengths[index]};
        sockaddr_in& address = leg.race.ports[gathered.ports[index]];
        headers[index].msg_hdr = {.msg_name = &address,
                                  .msg_namelen = sizeof address,
                                  .msg_iov = &pieces[index],
                                  .msg_iovlen = 1,
                                  .msg_control = nullptr,
                                  .msg_controllen = 0,
                                  .msg_flags = 0};
    }
    for (std::size_t at = 0; at < gathered.count;) {
        const int sent = sendmmsg(leg.socket.get(), headers.data() + at, static_cast<unsigned>(gathered.count - at), 0);
        if (sent <= 0) {
            countRefused(leg, errno);
            ++at;
            continue;
        }
        for (const std::size_t end = at + static_cast<std::size_t>(sent); at < end; ++at)
            countSent(leg, gathered.lengths[at]);
    }
    gathered.count = 0;
}

void u_send_to(zv_udp& leg, std::size_t port, LegMessage message, Ticks now) {
    message.stamp = zv_dgq_ts(now);
    if (message.kind == LegKind::ack || !message.ride.empty()) message.report = zv_dgq_owd_q(leg.queue);
    zv_udp::Gathered& gathered = leg.gathered;
    LegDatagram single;
    LegDatagram& datagram = gathered.on ? gathered.datagrams[gathered.count] : single;
    std::size_t length = 0;
    if (zv_uw_seal(leg.keys, message, datagram, length) != 0) {
        ++leg.counters.sealErrors;
        return;
    }

    leg.lastSend = now;
    if (gathered.on) {
        gathered.lengths[gathered.count] = length;
        gathered.ports[gathered.count] = port;
        if (++gathered.count == gathered.datagrams.size()) sendGathered(leg);
        return;
    }
    const sockaddr_in& address = leg.race.ports[port];
    if (sendto(leg.socket.get(), datagram.data(), length, 0, asGeneric(address), sizeof address) >= 0) {
        countSent(leg, length);
    } else {
        countRefused(leg, errno);
    }
}

void sendToChosen(zv_udp& leg, const LegMessage& message, Ticks now) {
    if (leg.race.state == RaceState::chosen) u_send_to(leg, leg.race.chosen, message, now);
}

LegKind kindOf(TrafficClass recordClass) {
    if (recordClass == kClassTake || recordClass == kClassKoSegment) return LegKind::take;
    return recordClass == kClassService ? LegKind::service : LegKind::minus;
}

void u_pump_out(zv_udp& leg, Ticks now) {
    if (!leg.transport || leg.race.state != RaceState::chosen) return;
    leg.blocked = false;
    leg.sendRepairs(now);
    if (leg.live) leg.sendRecords(leg.sink, *leg.tcpOut, now);
}

void acknowledge(zv_udp& leg, Ticks now) {
    std::array<std::uint8_t, kQueueAckBytes> ack;
    if (zv_dgq_ack(leg.queue, now, ack) > 0) sendToChosen(leg, {.kind = LegKind::ack, .body = ack}, now);
}

/// The part of a packed backing-track block that shrinks with the codec's bit rate.
std::size_t opusPayloadBytes(const zv_audio_msg& audio) {
    constexpr std::size_t kPacketCountOffset = 16;
    constexpr std::size_t kBlockHeadBytes = 20;
    if (audio.codec != ZV_CODEC_OPUS) return 0;
    ByteReader block(audio.packed);
    block.skip(kPacketCountOffset);
    const std::size_t framing = kBlockHeadBytes + sizeof(std::uint16_t) * block.u16();
    return audio.packed.size() - std::min(audio.packed.size(), framing);
}

// The port race

void b_hello(zv_udp& leg, std::size_t port, Ticks now) {
    if (leg.helloNonces.size() == kRememberedNonces) leg.helloNonces.pop_front();
    leg.helloNonces.push_back(os::randomU64());
    u_send_to(leg, port, {.kind = LegKind::hello, .body = legHelloBody(kLegHello, leg.helloNonces.back())}, now);
}

void startRace(zv_udp& leg, Ticks now) {
    leg.race.state = RaceState::racing;
    leg.race.start = leg.race.nextHello = now;
    leg.race.round = 0;
    ++leg.counters.races;
}

void runRace(zv_udp& leg, Ticks now) {
    zv_udp::Race& race = leg.race;
    if (now >= race.start + ticksFromMs(zv_udp::kRaceMs)) {
        race.state = RaceState::failed;
        race.retryAt = now + ticksFromSeconds(zv_udp::kRaceRetrySeconds);
        ++leg.counters.racesFailed;
        return;
    }
    if (now < race.nextHello) return;

    std::array<std::uint8_t, kQueueProbeBytes> probe;
    zv_dgq_ping(leg.queue, now, probe);
    for (std::size_t port = 0; port < race.ports.size(); ++port) {
        b_hello(leg, port, now);
        u_send_to(leg, port, {.kind = LegKind::probe, .body = probe}, now);
        ++leg.counters.raceHellos;
    }
    race.nextHello = now + ticksFromMs(race.round++ == 0 ? kSecondRoundMs : kLaterRoundMs);
}

void keepBinding(zv_udp& leg, Ticks now) {
    if (std::exchange(leg.race.nextHello, 0) != 0) {
        b_hello(leg, leg.race.chosen, now);
        zv_udp_ping(leg, now);
    } else if (now >= leg.lastSend + ticksFromSeconds(kKeepaliveSeconds)) {
        b_hello(leg, leg.race.chosen, now);
        ++leg.counters.keepalives;
    }
}

void advanceRace(zv_udp& leg, Ticks now) {
    if (leg.race.state == RaceState::racing) return runRace(leg, now);
    if (leg.race.state == RaceState::chosen) return keepBinding(leg, now);
    if (leg.race.state == RaceState::failed && now >= leg.race.retryAt) startRace(leg, now);
}

void choosePort(zv_udp::Race& race, std::size_t port, Ticks now) {
    race.state = RaceState::chosen;
    race.chosen = port;
    race.nextHello = 0;
    race.durationMs = ticksToMs(ticksSince(race.start, now));
}

// Receiving

void takeHello(zv_udp& leg, std::size_t port, ByteView body, Ticks now) {
    ++leg.counters.hellos;
    ByteReader reader(body);
    const std::uint8_t type = reader.u8();
    const std::uint64_t nonce = reader.u64();
    if (!reader.finished()) return;

    if (type == kLegCheck) {
        leg.checkNonce = nonce;
        u_send_to(leg, port, {.kind = LegKind::hello, .body = legHelloBody(kLegCheckAnswer, nonce)}, now);
        ++leg.counters.checksAnswered;
    } else if (type == kLegHelloAnswer) {
        const bool ours = leg.checkNonce == nonce || std::ranges::count(leg.helloNonces, nonce) > 0;
        ++(ours ? leg.counters.hellosAnswered : leg.counters.unknownAnswers);
    }
}

void takeMessage(zv_udp& leg, std::size_t port, const LegMessage& message, Ticks now) {
    leg.lastReceive = now;
    if (leg.race.state != RaceState::chosen) choosePort(leg.race, port, now);
    zv_dgq_on_owd_q(leg.queue, message.report, now);
    if (message.stamp) zv_dgq_owd_rx(leg.queue, *message.stamp, now);

    switch (message.kind) {
    case LegKind::hello: takeHello(leg, port, message.body, now); break;
    case LegKind::reserved: ++leg.counters.reserved; break;
    case LegKind::ack:
        ++leg.counters.acks;
        zv_dgq_on_ack(leg.queue, message.body, now);
        break;
    case LegKind::probe:
        ++leg.counters.probes;
        zv_dgq_on_probe(leg.queue, message.body, now);
        break;
    default:
        ++leg.counters.data;
        if (!message.ride.empty()) zv_dgq_on_ack_ride(leg.queue, message.ride, now);
        zv_buf_put(*leg.received, leg.takeData(message.body, now));
        break;
    }
}

void takeDatagram(zv_udp& leg, const sockaddr_in& source, ByteView datagram, Ticks now) {
    const std::vector<sockaddr_in>& ports = leg.race.ports;
    const auto port = std::ranges::find_if(ports, std::bind_front(isSameAddress, source));
    if (port == ports.end()) {
        ++leg.counters.foreign;
        return;
    }
    ++leg.counters.received;
    leg.counters.bytesReceived += datagram.size();
    if (!leg.received) return;

    LegDatagram plain;
    zv_uw_rx message;
    if (zv_uw_open(leg.keys, datagram, now, plain, message) == 0) {
        takeMessage(leg, static_cast<std::size_t>(port - ports.begin()), message, now);
    } else {
        ++leg.counters.rejected;
    }
}

/// An error that tells of one datagram's fate or of the network, not of the socket.
bool isTransient(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH || error == ENETDOWN ||
           error == EHOSTDOWN;
}

bool receive(zv_udp& leg, Ticks now) {
    // One byte more than the longest datagram, so that a longer one is not mistaken for it.
    std::array<std::uint8_t, kMaxLegDatagramBytes + 1> datagram;
    for (int count = 0; count < kMaxDatagramsPerPump; ++count) {
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        // The pump refuses a leg without a socket, and nothing between that check and here closes it: a rebind only
        // ever puts an open one in its place.
        // NOLINTBEGIN(clang-analyzer-unix.StdCLibraryFunctions): open, as said above
        const ssize_t length =
            recvfrom(leg.socket.get(), datagram.data(), datagram.size(), 0, asGeneric(source), &sourceSize);
        // NOLINTEND(clang-analyzer-unix.StdCLibraryFunctions)
        if (length >= 0) {
            takeDatagram(leg, source, ByteView(datagram).first(static_cast<std::size_t>(length)), now);
        } else if (isTransient(errno)) {
            ++leg.counters.receiveErrors;
        } else if (errno != EINTR) {
            return errno == EAGAIN;
        }
    }
    return true;
}

} // namespace

void zv_udp::transmit(ByteView message, TrafficClass recordClass, Ticks now) {
    if (message.front() == kQueueProbe) return sendToChosen(*this, {.kind = LegKind::probe, .body = message}, now);
    std::array<std::uint8_t, kQueueRideBytes> ride;
    const std::size_t rideBytes = message.size() <= kMaxBodyWithRideBytes ? zv_dgq_ack_ride(queue, now, ride) : 0;
    sendToChosen(*this, {.kind = kindOf(recordClass), .ride = ByteView(ride).first(rideBytes), .body = message}, now);
}

void zv_udp::beginPieces() {
    gathered.on = true;
}

void zv_udp::endPieces() {
    if (gathered.count > 0) sendGathered(*this);
    gathered.on = false;
}

void zv_udp::recordSent(const SinkRecord& record, std::size_t datagrams, std::size_t messageBytes) {
    if (!ladderOn) return;
    zv_frame frame;
    zv_audio_msg audio;
    const bool isMinus =
        record.trafficClass == kClassMinus && parseWholeFrame(record.frame, frame) && zv_dec_audio(frame, audio) == 0;
    zv_ladder_tx(ladder, record.trafficClass, messageBytes + datagrams * kLegOverheadBytes,
                 isMinus ? opusPayloadBytes(audio) : 0, isMinus ? audio.click.size() : 0);
}

int zv_udp_open(zv_udp& leg, const LegBinding& binding) {
    leg.socket = u_sock(binding);
    if (!leg.socket) return -1;
    zv_dgq_pace(leg.queue, true);
    return 0;
}

unsigned zv_udp_relay(zv_udp& leg, unsigned kbps) {
    if (kbps == 0) kbps = kDefaultRelayKbps;
    zv_dgq_relay_cap(leg.queue, kbps * 1000.0 / 8, kRelayOverheadBytes);
    return kbps;
}

int zv_udp_ticket(zv_udp& leg, const std::string& relay_ip4, const zv_relay_ticket& ticket, Ticks now) {
    const auto relay = parseDotted(relay_ip4);
    if (!relay || ticket.ports.empty() || ticket.ports.size() > kMaxTicketPorts) return failWith(EINVAL);
    zv_uw_leg_set(leg.keys, LegRole::client, ticket.key, ticket.id, ticket.id, now);
    leg.race = {};
    for (const std::uint16_t port : ticket.ports) leg.race.ports.push_back(socketAddress(*relay, port));
    leg.helloNonces.clear();
    leg.checkNonce.reset();
    startRace(leg, now);
    return 0;
}

int zv_udp_rebind(zv_udp& leg, const LegBinding& binding, Ticks now) {
    if (!leg.socket || !leg.keys.ready) return failWith(EINVAL);
    os::FileDescriptor socket = u_sock(binding);
    if (!socket) return -1;
    leg.socket = std::move(socket);
    ++leg.counters.rebinds;
    if (leg.race.state == RaceState::chosen) {
        leg.race.nextHello = now;
    } else {
        startRace(leg, now);
    }
    return 0;
}

int zv_udp_attach(zv_udp& leg, zv_tr& tr, zv_buf& tcp_out, zv_buf& received) {
    if (zv_tr_set_sinks(tr, tcp_out, leg.sink, kSinkLimitBytes) < 0) return failWith(ENOTCONN);
    leg.useTransport(tr);
    leg.tcpOut = &tcp_out;
    leg.received = &received;
    leg.live = true;
    return 0;
}

void zv_udp_ladder(zv_udp& leg, bool on) {
    leg.ladderOn = on;
    if (on) zv_ladder_init(leg.ladder);
    showLadderToTransport(leg);
}

unsigned zv_udp_live(zv_udp& leg, bool on, Ticks now) {
    if (!leg.transport || !leg.transport->sink || leg.live == on) return 0;
    unsigned flushed = 0;
    if (on) {
        zv_tr_set_sinks(*leg.transport, *leg.tcpOut, leg.sink, kSinkLimitBytes);
        ++leg.counters.liveOn;
    } else {
        flushed = zv_dgq_flush_lost(leg.queue, now);
        leg.counters.recordsMovedBack += static_cast<std::uint64_t>(zv_tr_unsink(*leg.transport, &leg.sink));
        ++leg.counters.liveOff;
    }
    leg.live = on;
    showLadderToTransport(leg);
    return flushed;
}

bool zv_udp_ping(zv_udp& leg, Ticks now) {
    if (!leg.socket || !leg.keys.ready) return false;
    std::array<std::uint8_t, kQueueProbeBytes> probe;
    zv_dgq_ping(leg.queue, now, probe);
    sendToChosen(leg, {.kind = LegKind::probe, .body = probe}, now);
    return true;
}

unsigned zv_udp_hyb(zv_udp& leg, zv_hyb& policy, Ticks now) {
    if (std::exchange(leg.lastAckHandedOver, leg.queue.lastAck) != leg.queue.lastAck) zv_hyb_udp_ack(policy, now);
    const unsigned actions = zv_hyb_poll(policy, now);
    if ((actions & kHybridPing) != 0) zv_udp_ping(leg, now);
    if ((actions & kHybridToTcp) != 0) zv_udp_live(leg, false, now);
    if ((actions & kHybridToUdp) != 0) zv_udp_live(leg, true, now);
    return actions & (kHybridAsk | kHybridTcpStuck | kHybridBecauseTcpStuck);
}

int zv_udp_pump(zv_udp& leg, Ticks now, bool mayReceive) {
    if (!leg.socket) return failWith(EBADF);
    zv_dgq_poll(leg.queue, now);
    if (leg.ladderOn) zv_ladder_tick(leg.ladder, leg.queue, now);
    advanceRace(leg, now);
    u_pump_out(leg, now);
    if (mayReceive && !receive(leg, now)) return -1;
    acknowledge(leg, now);
    zv_dgq_poll(leg.queue, now);
    u_pump_out(leg, now);
    return 0;
}

unsigned zv_udp_close(zv_udp& leg, Ticks now) {
    const unsigned lost = leg.transport ? zv_dgq_flush_lost(leg.queue, now) + leg.reportSinkLost(leg.sink, now) : 0;
    leg.live = false;
    showLadderToTransport(leg);
    leg.transport = nullptr;
    leg.socket.reset();
    zv_uw_leg_close(leg.keys);
    return lost;
}

} // namespace zv
