#include "ui/kit/effects/fx_parameters.h"

#include "runtime/numbers.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

double valueOr(const FxValues& values, const QString& key, double fallback) {
    const auto found = values.find(key);
    return found != values.end() && std::isfinite(found->second) ? found->second : fallback;
}

double factoryValue(const QString& key) {
    return valueOr(ZVFxPresets::defaults(), key, 0);
}

bool differ(double one, double other) {
    return std::abs(one - other) > ZVFxPresets::tolerance;
}

} // namespace

FxParameters::FxParameters(Live<FxValues> values, ZVEQWriter::Write write, Clock& clock, Available available,
                           std::optional<ZVBlockDefaults> defaults)
    : values_(std::move(values)),
      available_(std::move(available)),
      defaults_(std::move(defaults)),
      writer_(std::move(write), clock) {}

double FxParameters::value(const QString& key) const {
    return writer_.pending(key).value_or(valueOr(values_(), key, factoryValue(key)));
}

void FxParameters::set(const QString& key, double position) {
    if (isAvailable(key) && position != value(key)) writer_.set(key, position);
}

double FxParameters::defaultValue(const QString& key) const {
    return defaults_ ? valueOr(defaults_->values(), key, factoryValue(key)) : factoryValue(key);
}

bool FxParameters::isAtDefaults(ZVMixGroup group) const {
    return std::ranges::none_of(allKeys(group), [this](const QString& key) {
        return isAvailable(key) && differ(value(key), defaultValue(key));
    });
}

bool FxParameters::hasOwnDefaults(ZVMixGroup group) const {
    return std::ranges::any_of(allKeys(group),
                               [this](const QString& key) { return differ(defaultValue(key), factoryValue(key)); });
}

void FxParameters::reset(ZVMixGroup group) {
    for (const QString& key : allKeys(group)) set(key, defaultValue(key));
    flush();
}

Binding<double> bindParameter(const SharedFxParameters& parameters, const QString& key) {
    return {[parameters, key] { return parameters->value(key); },
            [parameters, key](double position) { parameters->set(key, position); }};
}

Binding<int> bindOption(const SharedFxParameters& parameters, const QString& key) {
    return {[parameters, key] { return saturateRounded<int>(parameters->value(key)); },
            [parameters, key](int index) {
                parameters->set(key, index);
                parameters->flush();
            }};
}

Live<bool> availabilityOf(const SharedFxParameters& parameters, const QString& key) {
    return [parameters, key] { return parameters->isAvailable(key); };
}

} // namespace zv
