#include "engine/params/realtime_params.h"

namespace zv {
namespace {

float asReal(Param param, const zv_pval& value) {
    switch (value.kind) {
    case zv_pkind::level: return static_cast<float>(value.level);
    case zv_pkind::flag: return value.flag ? 1 : 0;
    case zv_pkind::choice: return static_cast<float>(choicePosition(definitionOf(param), value.choice).value_or(0));
    case zv_pkind::integer: return static_cast<float>(value.integer);
    }
    return 0;
}

} // namespace

RealtimeParams::RealtimeParams() {
    for (std::size_t index = 0; index < kParamCount; ++index) {
        const auto param = static_cast<Param>(index);
        publish(param, initialValue(param));
    }
}

void RealtimeParams::publish(Param param, const zv_pval& value) noexcept {
    values_[indexOf(param)] = asReal(param, value);
    if (param == Param::music) musicGain_ = static_cast<float>(zv_music_gain(value.level));
}

} // namespace zv
