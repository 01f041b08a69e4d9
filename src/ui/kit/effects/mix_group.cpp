#include "ui/kit/effects/mix_group.h"

namespace zv {

QStringList allKeys(ZVMixGroup group) {
    switch (group) {
    case ZVMixGroup::reverb: return {"reverb", "rv_type", "rv_decay", "rv_pre", "rv_lo", "rv_hi"};
    case ZVMixGroup::delay: return {"delay", "dl_type", "dl_fb", "dl_lo", "dl_hi", "dl_rv"};
    case ZVMixGroup::eq:
        return {"eq_hp_f",  "eq_lo_f", "eq_lo_g", "eq_lo_q", "eq_lo_t", "eq_mid_f", "eq_mid_g",
                "eq_mid_q", "eq_hi_f", "eq_hi_g", "eq_hi_q", "eq_hi_t", "low",      "high"};
    case ZVMixGroup::comp: return {"comp", "cp_ratio", "cp_att", "cp_rel", "cp_mk"};
    }
    return {};
}

} // namespace zv
