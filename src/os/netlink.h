#pragma once

/// Questions to the kernel over netlink, and bounds-checked access to its answers.

#include "os/bytes.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zv::os::netlink {

/// The body of a message: the family's fixed header, then attributes.
using Message = std::vector<std::uint8_t>;

/// A plain value from the front of some bytes; nothing when they are too few.
template <typename Value>
[[nodiscard]] std::optional<Value> valueAt(ByteView bytes) {
    if (bytes.size() < sizeof(Value)) return std::nullopt;
    Value value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

template <typename Value>
[[nodiscard]] ByteView bytesOf(const Value& value) {
    return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

/// A view of a run of attributes.
class Attributes {
public:
    /// Those that follow a fixed header of `headerBytes`.
    explicit Attributes(ByteView bytes, std::size_t headerBytes = 0);

    [[nodiscard]] std::optional<ByteView> find(int type) const;
    [[nodiscard]] Attributes nested(int type) const { return Attributes(find(type).value_or(ByteView())); }
    [[nodiscard]] std::string text(int type) const;

    template <typename Value>
    [[nodiscard]] Value value(int type, Value fallback = {}) const {
        return valueAt<Value>(find(type).value_or(ByteView())).value_or(fallback);
    }

private:
    ByteView bytes_;
};

class Request {
public:
    /// `protocol` is NETLINK_ROUTE or NETLINK_GENERIC.
    Request(int protocol, std::uint16_t type, ByteView header);

    Request& add(std::uint16_t attribute, ByteView value);

    /// Every object of the kind. Nothing, with errno set, when the kernel refuses.
    [[nodiscard]] std::optional<std::vector<Message>> dump() const;
    /// The one object that the attributes name.
    [[nodiscard]] std::optional<Message> get() const;

private:
    void append(ByteView bytes);
    [[nodiscard]] std::optional<std::vector<Message>> exchange(std::uint16_t flags) const;

    int protocol_;
    std::uint16_t type_;
    Message body_;
};

} // namespace zv::os::netlink
