#pragma once

#include "support/system/private_bus.h"

namespace zv::test {

/// A real Avahi daemon on a private bus; only inside a test's own namespaces.
class PrivateAvahi {
public:
    explicit PrivateAvahi(const PrivateBus& bus);

private:
    TempFolder folder_;
    std::optional<ChildProcess> daemon_;
};

} // namespace zv::test
