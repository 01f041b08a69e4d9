#include "tools/soak/kill_label.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zv::test {
namespace {

TEST(KillLabel, NamesADiskThatStillRefusesWritesFromAFaultBefore) {
    const struct {
        KillCircumstances circumstances;
        const char* label;
    } cases[] = {
        {{}, "with all else well"},
        {{.dark = true}, "in a blackout"},
        {{.diskFilled = true, .blackboxErrno = ENOSPC}, "with the disk full"},
        {{.dark = true, .diskFilled = true}, "in a blackout with the disk full"},
        {{.blackboxErrno = ENOSPC}, "with the blackbox still refusing writes"},
        {{.dark = true, .blackboxErrno = EIO}, "in a blackout with the blackbox still refusing writes"},
    };
    for (const auto& [circumstances, label] : cases) EXPECT_EQ(describeKill(circumstances), label);
}

} // namespace
} // namespace zv::test
