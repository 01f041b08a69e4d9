#include "os/network_watch.h"

#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace zv::os {
namespace {

/// The kernel announces a change before it has drawn all the consequences, such as the routes of a removed
/// address, and it does not announce those. So the path is read once more after this much quiet.
constexpr int kSecondLookMs = 200;
/// Where a sandbox forbids notifications.
constexpr int kPollingMs = 2000;
constexpr int kForever = -1;

FileDescriptor subscribe() {
    FileDescriptor notifications(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    const sockaddr_nl groups{.nl_family = AF_NETLINK,
                             .nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                                          RTMGRP_IPV6_ROUTE};
    if (::bind(notifications.get(), reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) return {};
    return notifications;
}

/// What changed does not matter, nor does an overflow: the path is read afresh.
void drain(int socket) {
    char ignored = 0;
    while (::recv(socket, &ignored, sizeof ignored, 0) >= 0 || errno == ENOBUFS) {}
}

} // namespace

NetworkWatch::NetworkWatch(Handler onPath)
    : onPath_(std::move(onPath)),
      notifications_(subscribe()),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      thread_([this] { run(); }) {}

NetworkWatch::~NetworkWatch() {
    ::eventfd_write(stop_.get(), 1);
    thread_.join();
}

void NetworkWatch::run() {
    std::optional<NetworkPath> reported;
    do {
        if (const NetworkPath path = currentNetworkPath(); path != reported) {
            reported = path;
            onPath_(path);
        }
    } while (waitForChange());
}

bool NetworkWatch::waitForChange() {
    std::array<pollfd, 2> sources{{{stop_.get(), POLLIN, 0}, {notifications_.get(), POLLIN, 0}}};
    const int quietMs = notifications_ ? kForever : kPollingMs;
    ::poll(sources.data(), sources.size(), secondLookDue_ ? kSecondLookMs : quietMs);
    secondLookDue_ = sources[1].revents != 0;
    if (secondLookDue_) drain(notifications_.get());
    return sources[0].revents == 0 && stop_.valid();
}

} // namespace zv::os
