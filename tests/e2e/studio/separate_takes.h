#pragma once

#include "standins/studio/studio_transport.h"

#include <gtest/gtest.h>

namespace zv::test {

/// Records `count` takes on the studio's transport, each take and each pause between them at least a block of the
/// backing track long, so that no two touch and each stays a take of its own.
[[nodiscard]] testing::AssertionResult recordSeparateTakes(const standin::Producer& producer,
                                                           standin::StudioTransport& transport, int count);

} // namespace zv::test
