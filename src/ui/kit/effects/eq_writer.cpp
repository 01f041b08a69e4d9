#include "ui/kit/effects/eq_writer.h"

#include <utility>

namespace zv {

void ZVEQWriter::set(const QString& key, double value) {
    if (!order_.contains(key)) order_ << key;
    last_.edit()[key] = value;
    if (!armed()) sendAndArm();
}

void ZVEQWriter::sendAndArm() {
    if (order_.isEmpty()) return;
    beat_ = clock_.after(kIntervalSeconds, [this] { sendAndArm(); });
    flush();
}

void ZVEQWriter::flush() {
    if (order_.isEmpty()) return;
    // Copies: the host may write again, or destroy this writer, in return.
    const QStringList keys = std::exchange(order_, {});
    const FxValues values = std::exchange(last_.edit(), {});
    const Write write = write_;
    for (const QString& key : keys) write(key, values.at(key));
}

std::optional<double> ZVEQWriter::pending(const QString& key) const {
    const auto found = last_->find(key);
    return found == last_->end() ? std::nullopt : std::optional(found->second);
}

} // namespace zv
