#pragma once

#include "ui/kit/design/live.h"

#include <QAccessible>

#include <vector>

namespace zv::test {

/// A value that a host owns, with a record of what controls wrote to it.
template <typename T>
struct HostValue {
    Observable<T> value;
    std::vector<T> writes = {};

    T operator()() const { return value(); }

    Binding<T> binding() {
        return {[this] { return value(); },
                [this](T written) {
                    writes.push_back(written);
                    value = written;
                }};
    }
};

inline QAccessibleInterface& accessible(QObject* view) {
    return *QAccessible::queryAccessibleInterface(view);
}

} // namespace zv::test
