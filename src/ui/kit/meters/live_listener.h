#pragma once

#include <memory>
#include <vector>

namespace zv {

/// Something that shows a value which changes many times a second. Such values bypass observation:
/// their source calls the listener synchronously, and the listener reads what it needs.
class ZVLiveListener {
public:
    ZVLiveListener() = default;
    ZVLiveListener(const ZVLiveListener&) = delete;
    ZVLiveListener& operator=(const ZVLiveListener&) = delete;
    virtual ~ZVLiveListener() = default;

    virtual void liveChanged() = 0;

private:
    friend class ZVListeners;
    std::shared_ptr<ZVLiveListener*> self_ = std::make_shared<ZVLiveListener*>(this);
};

/// A weak list of listeners: one that is destroyed needs no unsubscribing.
class ZVListeners {
public:
    /// Adding a listener again moves it to the end.
    void add(ZVLiveListener& listener);
    void remove(const ZVLiveListener& listener);

    /// Calls those that were listed when the round began and are still alive.
    void notify() const;

    [[nodiscard]] int count() const;

private:
    std::vector<std::weak_ptr<ZVLiveListener*>> items_;
};

} // namespace zv
