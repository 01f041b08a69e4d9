#include "ui/kit/controls/db_field.h"

#include "ui/kit/design/control_laws.h"
#include "ui/kit/design/layout.h"

namespace zv {

ZVDBField::ZVDBField(LiveText label, const Binding<double>& db, int width, QWidget* parent)
    : ValueField(std::move(label), width, parent) {
    bind({[this, db] { return ZVDBText::value(db.get(), environment().locale); },
          [db](const QString& typed) {
              if (const auto level = ZVDBText::parse(typed)) callHost(db.set, *level);
          }});
}

void ZVDBField::environmentChanged() {
    View::environmentChanged();
    const bool hidden = !environment().zvShowNumbers;
    if (std::exchange(hiddenWithNumbers_, hidden) == hidden) return;
    endEditing();
    setShown(this, !hidden);
}

} // namespace zv
