#pragma once

#include "ui/kit/meters/live_listener.h"

#include <QObject>
#include <QPointer>

namespace zv {

/// The base of everything that a live view can listen to. Main thread only.
class LiveValue : public QObject {
public:
    void subscribe(ZVLiveListener& listener) { listeners_.add(listener); }
    void unsubscribe(const ZVLiveListener& listener) { listeners_.remove(listener); }
    [[nodiscard]] int listenerCount() const { return listeners_.count(); }

protected:
    void notifyListeners() const { listeners_.notify(); }

private:
    ZVListeners listeners_;
};

/// Moves `listener` from the source in `current` to `next` and lets it catch up. Either may be null.
template <typename Source>
void followSource(ZVLiveListener& listener, QPointer<Source>& current, Source* next) {
    if (current == next) return;
    if (current) current->unsubscribe(listener);
    current = next;
    if (next) next->subscribe(listener);
    listener.liveChanged();
}

} // namespace zv
