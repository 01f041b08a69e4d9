#include "e2e/studio/separate_takes.h"

#include "support/basics/wait.h"

namespace zv::test {

testing::AssertionResult recordSeparateTakes(const standin::Producer& producer, standin::StudioTransport& transport,
                                             int count) {
    const auto afterTheNextBlock = [&] {
        const std::uint64_t now = producer.playhead();
        return waitUntil([&] { return producer.playhead() > now; });
    };
    for (int take = 0; take < count; ++take) {
        if (!afterTheNextBlock())
            return testing::AssertionFailure() << "the backing track stopped before take " << take;
        transport.record();
        if (!afterTheNextBlock()) return testing::AssertionFailure() << "the backing track stopped in take " << take;
        transport.stop();
    }
    return testing::AssertionSuccess();
}

} // namespace zv::test
