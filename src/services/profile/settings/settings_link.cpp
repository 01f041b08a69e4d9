#include "services/profile/settings/settings_link.h"

#include "runtime/scope_exit.h"

namespace zv {
namespace {

using Link = ZVProfileSettingsLink;

QString addressOf(const Link::Item& item) {
    return item.kind + '/' + item.id;
}

Json objectOrEmpty(const QByteArray& payload) {
    return Link::dict(payload).value_or(Json::object());
}

Json narrowed(const Json& settings, const ZVProfileCatalog::Keys& keys) {
    Json ours = Json::object();
    for (const auto& member : settings.items()) {
        if (keys.contains(fromUtf8(member.key()))) ours[member.key()] = member.value();
    }
    return ours;
}

bool differs(const Link::Item& item, const QByteArray& remote) {
    auto local = item.read();
    if (!local) return true;
    if (!item.keys) return !Link::same(*local, remote);
    return narrowed(objectOrEmpty(*local), *item.keys) != narrowed(objectOrEmpty(remote), *item.keys);
}

} // namespace

ZVProfileSettingsLink::ZVProfileSettingsLink(ZVProfileSync& sync, std::vector<Item> items, double delaySeconds,
                                             ZVAccountClock& clock, LogLine log)
    : sync_(sync), items_(std::move(items)), delaySeconds_(delaySeconds), clock_(clock), log_(std::move(log)) {
    for (const Item& item : items_) {
        observations_.push_back(sync_.observe(item.kind, [this, &item](const ZVProfileChange& change) {
            if (change.id == item.id && change.origin == ZVProfileOrigin::remote && change.record)
                applyRemote(item, change.record->payload);
        }));
    }
}

bool ZVProfileSettingsLink::same(const QByteArray& first, const QByteArray& second) {
    const auto firstJson = parseJson(first);
    const auto secondJson = parseJson(second);
    return firstJson && secondJson ? *firstJson == *secondJson : first == second;
}

void ZVProfileSettingsLink::watch(ZVAccountSession& session) {
    sessionWatch_ = Observation([this, &session] {
        std::ignore = session.state();
        untracked([&] { react(session); });
    });
}

void ZVProfileSettingsLink::react(const ZVAccountSession& session) {
    const ZVAccountSession::State& state = session.state();
    if (std::holds_alternative<ZVAccountSession::SignedIn>(state)) {
        tasks_.start(activateIfDue(session));
    } else if (active_ && std::holds_alternative<ZVAccountSession::Expired>(state)) {
        suspend();
    } else if (active_ && std::holds_alternative<ZVAccountSession::SignedOut>(state)) {
        deactivate();
    }
}

Task<> ZVProfileSettingsLink::activateIfDue(const ZVAccountSession& session) {
    if (!session.user() || (active_ && !suspended_)) co_return;
    suspended_ = false;
    co_await activate(true);
}

Task<> ZVProfileSettingsLink::activate(bool startLoop) {
    active_ = true;
    const std::set<QString> untouched = untouchedSinceSignOut();
    const auto uploadIfTouched = [&](const Item& item) {
        if (!untouched.contains(addressOf(item))) upload(item);
    };

    if (sync_.store().guestBaseline() || sync_.bindsNewAccount()) {
        for (const Item& item : items_) uploadIfTouched(item);
        storeBaseline(std::nullopt);
    }
    if (startLoop) sync_.start();
    co_await sync_.syncNow();

    for (const Item& item : items_) {
        const auto record = sync_.get(item.kind, item.id);
        if (!record) {
            uploadIfTouched(item);
        } else if (!sync_.store().isPending(item.kind, item.id)) {
            applyRemote(item, record->payload);
        }
    }
    if (onActivated) onActivated();
}

std::set<QString> ZVProfileSettingsLink::untouchedSinceSignOut() const {
    std::set<QString> untouched;
    const auto& baseline = sync_.store().guestBaseline();
    if (!baseline) return untouched;

    for (const Item& item : items_) {
        const auto now = item.read();
        const auto then = baseline->find(addressOf(item));
        if (then == baseline->end() ? !now : now && same(*now, then->second)) untouched.insert(addressOf(item));
    }
    return untouched;
}

void ZVProfileSettingsLink::deactivate() {
    active_ = false;
    timer_.cancel();
    sync_.stop();

    ProfileFile::Baseline baseline;
    for (const Item& item : items_) {
        if (const auto payload = item.read()) baseline[addressOf(item)] = *payload;
    }
    storeBaseline(std::move(baseline));
}

void ZVProfileSettingsLink::storeBaseline(std::optional<ProfileFile::Baseline> baseline) {
    try {
        sync_.store().setGuestBaseline(std::move(baseline));
    } catch (const ZVProfileError&) {
        // The store has logged it, and keeps the value for its next write.
    }
}

void ZVProfileSettingsLink::suspend() {
    suspended_ = true;
    sync_.stop();
}

void ZVProfileSettingsLink::localChanged() {
    if (active_ && !applying_) timer_ = clock_.after(delaySeconds_, [this] { flush(); });
}

std::function<void()> ZVProfileSettingsLink::changeHook() {
    return lifetime_.guard([this] { localChanged(); });
}

void ZVProfileSettingsLink::flush() {
    timer_.cancel();
    if (!active_) return;
    for (const Item& item : items_) upload(item);
}

void ZVProfileSettingsLink::upload(const Item& item) {
    const auto payload = outgoing(item);
    const auto record = sync_.get(item.kind, item.id);
    if (!payload || (record && same(record->payload, *payload))) return;
    try {
        sync_.set(item.kind, item.id, *payload, item.app);
    } catch (const ZVProfileError&) {
        log_("профиль: правка " + addressOf(item) + " не записалась");
    }
}

std::optional<QByteArray> ZVProfileSettingsLink::outgoing(const Item& item) const {
    auto local = item.read();
    if (!local || !item.keys) return local;
    const auto ours = dict(*local);
    if (!ours) return std::nullopt;

    // Another version of the application may keep settings of its own in the record.
    const auto record = sync_.get(item.kind, item.id);
    Json settings = objectOrEmpty(record ? record->payload : QByteArray());
    for (const QString& key : *item.keys) settings.erase(key.toStdString());
    settings.update(narrowed(*ours, *item.keys));
    settings["v"] = ZVProfileCatalog::version;
    return encode(settings);
}

void ZVProfileSettingsLink::applyRemote(const Item& item, const QByteArray& payload) {
    if (!differs(item, payload)) return;
    const auto settings = item.keys ? dict(payload) : std::nullopt;

    applying_ = true;
    const ScopeExit applied([this] { applying_ = false; });
    item.apply(settings ? encode(narrowed(*settings, *item.keys)) : payload);
}

} // namespace zv
