/// The shared parameters: the performer's writes, the backend's reports, and the hold between the two.

#include "session/model/session_model.h"

#include <algorithm>

namespace zv {
namespace {

constexpr double kHeldTickSeconds = 0.25;

bool allows(const ParamSpec* spec, Party writer, const ParamValue& value) {
    return spec && spec->writers.contains(writer) && spec->accepts(value);
}

} // namespace

const ParamEntry* SessionModel::entry(const QString& key) const {
    const auto found = params->find(key);
    return found == params->end() ? nullptr : &found->second;
}

std::vector<ParamSpec> SessionModel::specs(ParamSpec::Place place) const {
    std::vector<ParamSpec> there;
    std::ranges::copy_if(table_, std::back_inserter(there), [&](const ParamSpec& each) { return each.place == place; });
    return there;
}

double SessionModel::level(const QString& key) const {
    const ParamEntry* found = entry(key);
    return found ? found->value.asLevel().value_or(0) : 0;
}

bool SessionModel::flag(const QString& key) const {
    const ParamEntry* found = entry(key);
    return found && found->value.asFlag() == true;
}

QString SessionModel::choice(const QString& key) const {
    const ParamEntry* found = entry(key);
    return found ? found->value.asChoice().value_or(QString()) : QString();
}

bool SessionModel::changedByProducer(const QString& key) const {
    const ParamEntry* found = entry(key);
    return found && found->by == Party::producer;
}

bool SessionModel::isHeld(const QString& key, double now) const {
    const auto found = localSetAt_.find(key);
    return found != localSetAt_.end() && now - found->second < paramHoldSeconds;
}

bool SessionModel::set(const QString& key, const ParamValue& value) {
    const ParamSpec* rules = spec(key);
    if (hasLeft() || !allows(rules, Party::performer, value)) return false;
    if (rules->kind == ParamSpec::Kind::level) {
        localSetAt_[key] = clock_.now();
        heldRemote_.erase(key);
    }
    backend_->send(PerformerCommands::SetParam{key, rules->normalized(value)});
    return true;
}

void SessionModel::applyParam(const SessionEvents::Param& event) {
    const ParamSpec* rules = spec(event.key);
    if (!allows(rules, event.by, event.value)) {
        ++rejected.edit();
        return;
    }

    const ParamEntry written{rules->normalized(event.value), event.by, event.at};
    if (event.by == Party::producer && isHeld(event.key, clock_.now())) {
        heldRemote_.insert_or_assign(event.key, written);
        scheduleHeldTick();
        return;
    }
    // Whatever is still held is older than this, and must not come after it.
    heldRemote_.erase(event.key);
    params.edit().insert_or_assign(event.key, written);

    if (talkHeld() && !talkButtonEnabled()) talkEnded();
    if (event.key == ParamKey::scene && event.value.asChoice() == SceneKind::lyrics) {
        lyricsHidden = false;
        lyricsBadge = false;
    }
}

void SessionModel::scheduleHeldTick() {
    heldTask_ = wakeAfter(kHeldTickSeconds, &SessionModel::heldTick);
}

void SessionModel::heldTick() {
    const double now = clock_.now();
    for (const auto& [key, held] : std::exchange(heldRemote_, {})) {
        Params& destination = isHeld(key, now) ? heldRemote_ : params.edit();
        destination.insert_or_assign(key, held);
    }
    if (!heldRemote_.empty()) scheduleHeldTick();
}

} // namespace zv
