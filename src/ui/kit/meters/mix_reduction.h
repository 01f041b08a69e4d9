#pragma once

#include "runtime/observation.h"
#include "ui/kit/meters/gain_ring.h"

namespace zv {

/// The compressor's gain reduction, in positive decibels, for the ring around its dial.
class ZVMixReduction {
public:
    explicit ZVMixReduction(double db = 0) : db_(db) {}

    /// Ignores changes too small to see, so a steady compressor wakes no observer.
    void feed(double db);

    /// Observable.
    [[nodiscard]] double db() const { return db_.get(); }

    /// The eased value to draw at a monotonic time.
    double shown(double at) { return smoother_.advance(at, db()); }

    /// Nothing to draw and nothing moving: the dial may stop its timer.
    [[nodiscard]] bool settled() const { return db() == 0 && smoother_.shown == 0; }

private:
    Observable<double> db_;
    ZVRingSmoother smoother_;
};

} // namespace zv
