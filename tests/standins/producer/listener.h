#pragma once

#include "engine/link/connection.h"
#include "os/file_descriptor.h"

#include <string>

namespace zv::standin {

/// Accepts performers that connect directly, as connections of the engine's own kind.
class Listener {
public:
    /// "host:port", where port 0 is any free one. Throws when it cannot listen there.
    explicit Listener(const std::string& address);

    [[nodiscard]] const std::string& address() const { return address_; }

    /// Opens `connection`, which must be closed, when a performer waits.
    [[nodiscard]] bool accept(zv_xc& connection);

private:
    os::FileDescriptor socket_;
    std::string address_;
};

} // namespace zv::standin
