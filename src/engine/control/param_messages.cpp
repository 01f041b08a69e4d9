#include "engine/control/param_messages.h"

namespace zv {
namespace {

ControlKind controlKindOf(zv_pkind kind) {
    switch (kind) {
    case zv_pkind::level: return ControlKind::real;
    case zv_pkind::flag: return ControlKind::flag;
    case zv_pkind::choice: return ControlKind::text;
    case zv_pkind::integer: return ControlKind::integer;
    }
    return ControlKind::none;
}

} // namespace

zv_ctl_msg paramMessage(control_op::Op op, std::string_view name, const zv_pval& value) {
    return {.op = op,
            .origin = static_cast<std::uint8_t>(value.writer),
            .name = name,
            .kind = controlKindOf(value.kind),
            .real = value.level,
            .flag = value.flag,
            .integer = value.integer,
            .data = asBytes(value.choice)};
}

zv_pval paramValueOf(const zv_ctl_msg& message) {
    switch (message.kind) {
    case ControlKind::real: return {.kind = zv_pkind::level, .level = message.real};
    case ControlKind::flag: return {.kind = zv_pkind::flag, .flag = message.flag};
    case ControlKind::text: return {.kind = zv_pkind::choice, .choice = std::string(asText(message.data))};
    case ControlKind::integer: return {.kind = zv_pkind::integer, .integer = message.integer};
    default: return {};
    }
}

} // namespace zv
