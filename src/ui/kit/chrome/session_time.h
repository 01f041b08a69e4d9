#pragma once

#include "ui/kit/design/view.h"

namespace zv {

/// The session's running time in the header, after a thin rule if `divider` is set. `label` is its tooltip.
class ZVSessionTime : public View {
public:
    static constexpr Font font = Font{18}.numbers();
    static constexpr ZVRGB ink = ZVVantrell::text;

    ZVSessionTime(LiveText text, LiveText label, bool divider = true, QWidget* parent = nullptr);
};

} // namespace zv
