#include "services/update/driver/driver_notice.h"

#include "runtime/numbers.h"

namespace zv {
namespace {

std::optional<std::int64_t> ifPositive(std::optional<std::int64_t> build) {
    return build > 0 ? build : std::nullopt;
}

} // namespace

std::optional<std::int64_t> DriverNotice::required(const Json& item) {
    return ifPositive(parseInteger(jsonText(item, element).value_or("").trimmed()));
}

std::optional<std::int64_t> DriverNotice::stored(const UserDefaults& defaults) {
    return ifPositive(defaults.integer(defaultsKey));
}

void DriverNotice::store(std::optional<std::int64_t> required, UserDefaults& defaults) {
    if (required != stored(defaults)) defaults.set(defaultsKey, required);
}

Subscription DriverNotice::observe(UserDefaults& defaults, std::function<void(const char*)> listener) {
    return defaults.onChange([listener = std::move(listener)](const QString& key) {
        if (key == defaultsKey) listener(didChange);
    });
}

bool DriverNotice::updateNeeded(std::optional<std::int64_t> required, std::optional<std::int64_t> installed) {
    return required && installed && *installed < *required;
}

} // namespace zv
