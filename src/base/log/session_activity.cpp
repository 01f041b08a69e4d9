#include "base/log/session_activity.h"

#include <sys/prctl.h>

namespace zv {
namespace {

constexpr unsigned long kLeastSlackNanoseconds = 1;
constexpr unsigned long kDefaultSlack = 0;

/// The slack belongs to the thread, and the old engine's activity may overlap the new one's.
thread_local int criticalActivities = 0;

struct Activity {
    bool critical;
};

SessionActivity::Token beginActivity(SessionActivity::Options options, const QString& /*reason*/) {
    const bool critical = options & SessionActivity::latencyCritical;
    if (critical && ++criticalActivities == 1) ::prctl(PR_SET_TIMERSLACK, kLeastSlackNanoseconds);
    return std::make_shared<Activity>(Activity{critical});
}

void endActivity(const SessionActivity::Token& token) {
    const bool critical = token && std::static_pointer_cast<Activity>(token)->critical;
    if (critical && --criticalActivities == 0) ::prctl(PR_SET_TIMERSLACK, kDefaultSlack);
}

} // namespace

SessionActivity SessionActivity::system() {
    return {beginActivity, endActivity};
}

} // namespace zv
