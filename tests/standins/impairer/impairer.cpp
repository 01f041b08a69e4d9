#include "standins/impairer/impairer.h"

#include "support/system/child_process.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <system_error>

namespace zv::standin {
namespace {

constexpr std::size_t kMtu = 1500;
constexpr std::size_t kIpProtocolOffset = 9;

os::FileDescriptor openTunnel(const std::string& address) {
    os::FileDescriptor tunnel(open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (!tunnel || ioctl(tunnel.get(), TUNSETIFF, &request) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create a TUN device");
    }
    test::mustRun({"ip", "address", "add", address + "/24", "dev", request.ifr_name});
    test::mustRun({"ip", "link", "set", request.ifr_name, "up"});
    return tunnel;
}

} // namespace

Impairer::Impairer(const std::string& addressHere, const test::NetworkNamespace& other, const std::string& addressThere,
                   std::uint32_t seed) {
    directions_[0].source = openTunnel(addressHere);
    other.run([&] { directions_[1].source = openTunnel(addressThere); });
    for (Direction& direction : directions_) direction.chances.seed(seed++);
    thread_ = std::jthread([this](const std::stop_token& stop) {
        while (!stop.stop_requested()) carry();
    });
}

void Impairer::set(const Conditions& conditions) {
    const std::scoped_lock lock(mutex_);
    const bool newLimit = conditions.kbps != conditions_.kbps;
    conditions_ = conditions;
    if (!newLimit) return;
    const Ticks now = zv_now();
    for (Direction& direction : directions_) reschedule(direction, now);
}

void Impairer::reschedule(Direction& direction, Ticks now) const {
    struct Waiting {
        Ticks delay;
        UnderWay underWay;
    };
    std::vector<Waiting> waiting;
    for (auto entry = direction.underWay.begin(); entry != direction.underWay.end();) {
        if (entry->second.leavesLine <= now) {
            ++entry;
            continue;
        }
        waiting.push_back({.delay = entry->first - entry->second.leavesLine, .underWay = std::move(entry->second)});
        entry = direction.underWay.erase(entry);
    }
    // In the order in which they took the line.
    std::ranges::sort(waiting, {}, [](const Waiting& packet) { return packet.underWay.leavesLine; });
    direction.lineFreeAt = now;
    for (Waiting& packet : waiting) {
        direction.lineFreeAt += ticksFromMs(sendingMs(packet.underWay.packet));
        packet.underWay.leavesLine = direction.lineFreeAt;
        direction.underWay.emplace(direction.lineFreeAt + packet.delay, std::move(packet.underWay));
    }
}

double Impairer::sendingMs(const Packet& packet) const {
    return conditions_.kbps > 0 ? 8 * static_cast<double>(packet.size()) / conditions_.kbps : 0;
}

std::uint64_t Impairer::droppedPackets() const {
    const std::scoped_lock lock(mutex_);
    return dropped_;
}

void Impairer::carry() {
    std::array<pollfd, 2> sources{{{directions_[0].source.get(), POLLIN}, {directions_[1].source.get(), POLLIN}}};
    poll(sources.data(), sources.size(), 1);

    const Ticks now = zv_now();
    for (std::size_t side = 0; side < directions_.size(); ++side) {
        Direction& direction = directions_[side];
        std::array<std::uint8_t, kMtu> packet;
        for (ssize_t length = 0; (length = read(direction.source.get(), packet.data(), packet.size())) > 0;) {
            admit(direction, {packet.begin(), packet.begin() + length}, now);
        }
        const std::scoped_lock lock(mutex_);
        auto& underWay = direction.underWay;
        for (; !underWay.empty() && underWay.begin()->first <= now; underWay.erase(underWay.begin())) {
            const Packet& arrived = underWay.begin()->second.packet;
            [[maybe_unused]] const ssize_t written =
                write(directions_[1 - side].source.get(), arrived.data(), arrived.size());
        }
    }
}

void Impairer::admit(Direction& direction, Packet packet, Ticks now) {
    const std::scoped_lock lock(mutex_);
    const auto happens = [&direction](double chance) { return std::bernoulli_distribution(chance)(direction.chances); };
    const int protocol = packet.at(kIpProtocolOffset);
    const bool blocked = conditions_.blackout || (conditions_.tcpBlocked && protocol == IPPROTO_TCP) ||
                         (conditions_.udpBlocked && protocol == IPPROTO_UDP);
    if (blocked || ticksToMs(ticksSince(now, direction.lineFreeAt)) > conditions_.queueMs ||
        happens(conditions_.loss)) {
        ++dropped_;
        return;
    }
    direction.lineFreeAt = std::max(direction.lineFreeAt, now) + ticksFromMs(sendingMs(packet));
    const double delayMs = conditions_.delayMs + (happens(conditions_.reorder) ? conditions_.reorderMs : 0);
    direction.underWay.emplace(direction.lineFreeAt + ticksFromMs(delayMs),
                               UnderWay{.packet = std::move(packet), .leavesLine = direction.lineFreeAt});
}

} // namespace zv::standin
