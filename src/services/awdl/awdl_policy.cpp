#include "services/awdl/awdl_policy.h"

namespace zv {

QString rawValue(ZVAwdlChoice choice) {
    switch (choice) {
    case ZVAwdlChoice::always: return "always";
    case ZVAwdlChoice::ask: return "ask";
    case ZVAwdlChoice::never: break;
    }
    return "never";
}

std::optional<ZVAwdlChoice> loadAwdlChoice(const UserDefaults* store) {
    for (const ZVAwdlChoice choice : kAllAwdlChoices) {
        if (store && store->text(kAwdlChoiceKey) == rawValue(choice)) return choice;
    }
    return std::nullopt;
}

QString nameOf(ZVAwdlAnswer answer) {
    switch (answer) {
    case ZVAwdlAnswer::always: return "always";
    case ZVAwdlAnswer::thisSession: return "thisSession";
    case ZVAwdlAnswer::notNow: break;
    }
    return "notNow";
}

bool ZVAwdlPolicy::hold() const {
    return applies() && (choice == ZVAwdlChoice::always || thisSession == true);
}

bool ZVAwdlPolicy::sheet() const {
    return applies() && !thisSession.has_value() && choice.value_or(ZVAwdlChoice::ask) == ZVAwdlChoice::ask;
}

void ZVAwdlPolicy::answer(ZVAwdlAnswer answer) {
    thisSession = answer != ZVAwdlAnswer::notNow;
    choice = answer == ZVAwdlAnswer::always ? ZVAwdlChoice::always : choice.value_or(ZVAwdlChoice::ask);
}

void ZVAwdlPolicy::setSession(bool active) {
    if (std::exchange(session, active) != active) thisSession.reset();
}

} // namespace zv
