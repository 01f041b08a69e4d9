#include "os/netlink.h"

#include "os/file_descriptor.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace zv::os::netlink {
namespace {

constexpr std::size_t kReceiveBytes = 65536;

constexpr std::size_t aligned(std::size_t size) {
    return NLMSG_ALIGN(size);
}

ByteView after(ByteView bytes, std::size_t count) {
    return bytes.subspan(std::min(aligned(count), bytes.size()));
}

/// Collects the answers in one datagram. Returns the errno that ends the exchange, 0 for success,
/// or nothing when more is to come.
std::optional<int> collect(ByteView datagram, std::vector<Message>& answers) {
    while (const auto header = valueAt<nlmsghdr>(datagram)) {
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > datagram.size()) return EBADMSG;
        const ByteView body = after(datagram.first(header->nlmsg_len), sizeof(nlmsghdr));
        if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
            return -valueAt<int>(body).value_or(0);
        }
        answers.emplace_back(body.begin(), body.end());
        datagram = after(datagram, header->nlmsg_len);
    }
    return std::nullopt;
}

} // namespace

Attributes::Attributes(ByteView bytes, std::size_t headerBytes) : bytes_(after(bytes, headerBytes)) {}

std::optional<ByteView> Attributes::find(int type) const {
    ByteView rest = bytes_;
    while (const auto header = valueAt<nlattr>(rest)) {
        if (header->nla_len < sizeof(nlattr) || header->nla_len > rest.size()) break;
        if ((header->nla_type & NLA_TYPE_MASK) == type) return after(rest.first(header->nla_len), sizeof(nlattr));
        rest = after(rest, header->nla_len);
    }
    return std::nullopt;
}

std::string Attributes::text(int type) const {
    const std::string_view field = asText(find(type).value_or(ByteView()));
    return std::string(field.substr(0, field.find('\0')));
}

Request::Request(int protocol, std::uint16_t type, ByteView header) : protocol_(protocol), type_(type) {
    append(header);
}

Request& Request::add(std::uint16_t attribute, ByteView value) {
    append(bytesOf(nlattr{static_cast<std::uint16_t>(sizeof(nlattr) + value.size()), attribute}));
    append(value);
    return *this;
}

void Request::append(ByteView bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    body_.resize(aligned(body_.size()));
}

std::optional<std::vector<Message>> Request::dump() const {
    return exchange(NLM_F_DUMP);
}

std::optional<Message> Request::get() const {
    const auto answers = exchange(NLM_F_ACK);
    if (!answers || answers->empty()) return std::nullopt;
    return answers->front();
}

std::optional<std::vector<Message>> Request::exchange(std::uint16_t flags) const {
    const nlmsghdr header{.nlmsg_len = static_cast<std::uint32_t>(sizeof(nlmsghdr) + body_.size()),
                          .nlmsg_type = type_,
                          .nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags)};
    Message buffer(bytesOf(header).begin(), bytesOf(header).end());
    buffer.insert(buffer.end(), body_.begin(), body_.end());

    const FileDescriptor kernel(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol_));
    if (!kernel || ::send(kernel.get(), buffer.data(), buffer.size(), 0) < 0) return std::nullopt;

    std::vector<Message> answers;
    // Only what the kernel writes is read, so the buffer need not be cleared first.
    const auto received = std::make_unique_for_overwrite<std::uint8_t[]>(kReceiveBytes);
    for (;;) {
        const ssize_t count = ::recv(kernel.get(), received.get(), kReceiveBytes, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::nullopt;
        const std::optional<int> ending = collect(ByteView(received.get(), static_cast<std::size_t>(count)), answers);
        if (!ending) continue;
        errno = *ending;
        return *ending == 0 ? std::optional(std::move(answers)) : std::nullopt;
    }
}

} // namespace zv::os::netlink
