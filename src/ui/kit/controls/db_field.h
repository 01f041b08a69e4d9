#pragma once

#include "ui/kit/controls/value_field.h"

namespace zv {

/// The field of a level in dB. It takes no space unless the environment shows numbers.
class ZVDBField : public ValueField {
    Q_OBJECT

public:
    ZVDBField(LiveText label, const Binding<double>& db, int width, QWidget* parent = nullptr);

protected:
    void environmentChanged() override;

private:
    bool hiddenWithNumbers_ = false;
};

} // namespace zv
