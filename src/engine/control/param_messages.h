#pragma once

/// How a parameter's value travels in a CONTROL message.

#include "engine/params/param_value.h"
#include "engine/wire/control_frame.h"

#include <string_view>

namespace zv {

/// The message borrows `name` and the value's choice.
zv_ctl_msg paramMessage(control_op::Op op, std::string_view name, const zv_pval& value);

/// A value of no kind when the message holds nothing that a parameter can.
zv_pval paramValueOf(const zv_ctl_msg& message);

} // namespace zv
