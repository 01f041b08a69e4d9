#include "services/awdl/awdl_helper.h"

namespace zv {

QString nameOf(ZVAwdlHelperState state) {
    switch (state) {
    case ZVAwdlHelperState::enabled: return "enabled";
    case ZVAwdlHelperState::requiresApproval: return "requiresApproval";
    case ZVAwdlHelperState::notRegistered: return "notRegistered";
    case ZVAwdlHelperState::notFound: break;
    }
    return "notFound";
}

} // namespace zv
