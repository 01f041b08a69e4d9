#include "services/awdl/awdl_guard.h"

#include "airhushd/protocol.h"

#include <net/if.h>

namespace zv {
namespace {

constexpr double kWifiPollSeconds = 5;

} // namespace

bool awdlInterfaceExists() {
    return ::if_nametoindex(kAwdlInterface) != 0;
}

ZVAwdlGuard::ZVAwdlGuard(std::shared_ptr<ZVAwdlHelper> helper, UserDefaults* store, std::function<bool()> wifi,
                         Clock& clock, std::function<bool()> hasInterface)
    : helper_(std::move(helper)),
      store_(store),
      wifiRead_(std::move(wifi)),
      clock_(clock),
      hasInterface_(std::move(hasInterface)),
      policy_(ZVAwdlPolicy{loadAwdlChoice(store)}) {}

void ZVAwdlGuard::setSession(bool active) {
    if (policy_.peek().session == active) return;
    policy_.edit().setSession(active);
    if (active) {
        watchWifi();
    } else {
        wifiWatch_.reset();
        policy_.edit().wifi = false;
    }
    apply(QString("сессия ") + (active ? "началась" : "кончилась"));
}

void ZVAwdlGuard::setWifi(bool onWifi) {
    if (policy_.peek().wifi == onWifi) return;
    policy_.edit().wifi = onWifi;
    apply(onWifi ? "маршрут — Wi‑Fi" : "маршрут — кабель/нет Wi‑Fi");
}

void ZVAwdlGuard::setCameraNeedsAwdl(bool needed) {
    if (policy_.peek().cameraNeedsAwdl == needed) return;
    policy_.edit().cameraNeedsAwdl = needed;
    apply(needed ? "камера по AWDL (Continuity Camera) — не трогаем" : "камера без AWDL");
}

void ZVAwdlGuard::answer(ZVAwdlAnswer answer) {
    policy_.edit().answer(answer);
    saveChoice();
    apply("лист: " + nameOf(answer));
}

void ZVAwdlGuard::setChoice(ZVAwdlChoice choice) {
    if (policy_.peek().choice == choice) return;
    policy_.edit().choice = choice;
    saveChoice();
    apply("настройки: " + rawValue(choice));
    if (helper_ && choice == ZVAwdlChoice::never) helper_->unregister();
}

void ZVAwdlGuard::turnOffThisSession() {
    policy_.edit().thisSession = true;
    apply("кнопка: выключить на эту сессию");
}

void ZVAwdlGuard::openApproval() {
    if (helper_) helper_->openApproval();
}

void ZVAwdlGuard::quit() {
    policy_.edit().setSession(false);
    apply("выход из приложения");
}

void ZVAwdlGuard::watchWifi() {
    if (!wifiRead_ || wifiWatch_) return;
    wifiWatch_.emplace(kWifiPollSeconds, wifiRead_, [this](bool onWifi) { setWifi(onWifi); }, clock_);
    wifiWatch_->start();
}

void ZVAwdlGuard::saveChoice() {
    if (const auto choice = policy_.peek().choice; store_ && choice) store_->set(kAwdlChoiceKey, rawValue(*choice));
}

void ZVAwdlGuard::apply(const QString& reason) {
    policy_.edit().hasInterface = hasInterface_();
    if (policy_.peek().hold() == holding_) return;
    holding_ = !holding_;
    log((holding_ ? "держать опущенным (" : "вернуть как было (") + reason + ")");
    holding_ ? hold() : release();
}

void ZVAwdlGuard::hold() {
    if (!helper_) return;
    ZVAwdlHelperState state = helper_->state();
    if (state != ZVAwdlHelperState::enabled) state = helper_->registerDaemon();
    needsApproval_ = state == ZVAwdlHelperState::requiresApproval;
    if (state == ZVAwdlHelperState::enabled) {
        askToHold("hold");
    } else {
        log("помощник не готов (" + nameOf(state) + ") — " +
            (needsApproval_.peek() ? "ждём разрешения в Login Items" : "без него"));
    }
    beatTimer_ = clock_.every(beatSeconds, [this] { beat(); });
}

/// The daemon takes a beat from a stranger for a hold, so this also retries one that failed.
void ZVAwdlGuard::beat() {
    const ZVAwdlHelperState state = helper_->state();
    const bool approvalChanged = needsApproval_.set(state == ZVAwdlHelperState::requiresApproval);
    if (state != ZVAwdlHelperState::enabled) return;
    if (approvalChanged) log("помощник разрешён");
    askToHold("beat");
}

void ZVAwdlGuard::release() {
    beatTimer_.cancel();
    needsApproval_ = false;
    const bool wasActive = active_.set(false);
    if (!helper_ || (!wasActive && helper_->state() != ZVAwdlHelperState::enabled)) return;
    helper_->send("release", lifetime_.guard([this](const ZVAwdlReply& reply) {
        log("release — " + (reply.ok ? "ок" : "ошибка " + reply.err.value_or(QString())));
    }));
}

void ZVAwdlGuard::askToHold(const QString& op) {
    helper_->send(op, lifetime_.guard([this](const ZVAwdlReply& reply) {
        // To the daemon an interface that has gone is down too; that is no success of ours.
        const bool lowered = reply.ok && reply.up == 0 && hasInterface_();
        if (!holding_ || !active_.set(lowered)) return;
        log(lowered ? "опущен — знак в пилюле" : "не опущен (" + reply.err.value_or("awdl0 поднят") + ")");
    }));
}

void ZVAwdlGuard::log(const QString& text) const {
    journal("журнал UI: AWDL " + text);
}

} // namespace zv
