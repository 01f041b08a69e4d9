#include "services/update/update_policy.h"

#include "services/update/installer/update_feed.h"

#include <QCollator>

namespace zv {
namespace {

/// Runs of digits compare by their value, so 1.10 is later than 1.9.
bool isLater(const QString& version, const QString& than) {
    QCollator collator{QLocale(QLocale::English)}; // the C locale ignores numeric mode
    collator.setNumericMode(true);
    return collator.compare(version, than) > 0;
}

} // namespace

bool UpdatePolicy::isConfigured(const Json& info) {
    return UpdateFeedSource::from(info).has_value();
}

UpdateStatus UpdatePolicy::shown(const UpdateStatus& status, const Circumstances& now) {
    using enum UpdateStatus::Kind;
    if (!now.configured || now.inSession) return status;
    if (now.readyVersion)
        return UpdateStatus::available(status.kind == available ? status.version : *now.readyVersion, true);

    const bool running = status.kind == checking || (status.kind == idle && !now.canCheck);
    if (!running) return status;
    return now.stalled ? UpdateStatus::failed() : UpdateStatus::checking();
}

bool CheckWatch::stalled(bool busy, double now, double ceiling) {
    if (!busy) {
        reset();
        return false;
    }
    if (!since) since = now;
    return now - *since >= ceiling;
}

bool LaunchCheck::take(bool inSession) {
    if (!allows(inSession)) return false;
    pending = false;
    return true;
}

std::optional<QString> UpdatedNotice::check(const QString& current, UserDefaults& defaults) {
    const auto lastRun = defaults.text(key);
    if (lastRun && isLater(current, *lastRun)) return current;
    acknowledge(current, defaults);
    return std::nullopt;
}

void UpdatedNotice::acknowledge(const QString& version, UserDefaults& defaults) {
    defaults.set(key, version);
}

} // namespace zv
