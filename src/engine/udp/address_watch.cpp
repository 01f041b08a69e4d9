#include "engine/udp/address_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace zv {
namespace {

constexpr double kQuietSeconds = 0.5;
constexpr int kMaxNoticesPerPoll = 64;

} // namespace

bool AddressWatch::open() {
    socket_.reset(socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
    const sockaddr_nl groups{.nl_family = AF_NETLINK, .nl_groups = RTMGRP_IPV4_IFADDR};
    if (socket_ && bind(socket_.get(), reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) socket_.reset();
    return socket_.valid();
}

bool AddressWatch::hasChanged(Ticks now, bool mayHaveNotices) {
    if (now < quietUntil_ || !mayHaveNotices || !drain()) return false;
    quietUntil_ = now + ticksFromSeconds(kQuietSeconds);
    return true;
}

bool AddressWatch::drain() {
    // The group carries nothing but added and removed addresses, so a notice need not be read.
    int notices = 0;
    while (socket_ && notices < kMaxNoticesPerPoll) {
        if (recv(socket_.get(), nullptr, 0, MSG_TRUNC) < 0 && errno != ENOBUFS) break;
        ++notices;
    }
    return notices > 0;
}

} // namespace zv
