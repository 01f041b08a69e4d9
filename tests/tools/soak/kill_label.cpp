#include "tools/soak/kill_label.h"

namespace zv::test {

std::string describeKill(const KillCircumstances& circumstances) {
    std::string disk;
    if (circumstances.diskFilled) {
        disk = "with the disk full";
    } else if (circumstances.blackboxErrno != 0) {
        disk = "with the blackbox still refusing writes";
    }
    if (!circumstances.dark) return disk.empty() ? "with all else well" : disk;
    return disk.empty() ? "in a blackout" : "in a blackout " + disk;
}

} // namespace zv::test
