#include "services/talk/signaling/session_signaling.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

bool survivesEncoding(const Json& value) {
    if (value.is_structured()) return std::all_of(value.begin(), value.end(), survivesEncoding);
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    return !value.is_binary() && !value.is_discarded();
}

} // namespace

std::optional<QByteArray> encodeSignal(const Json& message) {
    if (!message.is_object() || !survivesEncoding(message)) return std::nullopt;
    return dumpJson(message);
}

} // namespace zv
