#pragma once

// What stands beside a bar meter: the labels of its scale and its clip lamp. All are decorative.

#include "ui/kit/design/view.h"
#include "ui/kit/meters/meter_scale.h"
#include "ui/kit/meters/meter_source.h"

namespace zv {

/// The labels under a horizontal meter of the same width.
class ZVHMeterTicks : public Canvas {
public:
    explicit ZVHMeterTicks(const ZVMeterScale& scale = ZVMeterScale::bridge(), QWidget* parent = nullptr);
};

/// The labels to the left of a vertical meter of the same height. The end ones reach beyond it.
class ZVVMeterTicks : public Canvas {
public:
    explicit ZVVMeterTicks(const ZVMeterScale& scale = ZVMeterScale::vertical(), QWidget* parent = nullptr);
};

class ZVLamp : public Canvas {
public:
    explicit ZVLamp(Live<bool> on, QWidget* parent = nullptr);
};

/// Lit while its source clips.
class ZVClipLamp : public ZVLamp {
public:
    template <typename Reading>
    explicit ZVClipLamp(BallisticMeterSource<Reading>* source, QWidget* parent = nullptr)
        : ZVLamp([source = QPointer(source)] { return source && source->clip(); }, parent) {}
};

} // namespace zv
