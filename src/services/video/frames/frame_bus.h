#pragma once

#include "runtime/listeners.h"
#include "services/video/frames/frame.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

/// What a bus says about its pictures.
enum class ZVVState {
    off = 0,
    live = 1,
    held = 2,         ///< The peer has paused: the last frame stays, with a badge.
    reconnecting = 3, ///< The last frame stays, blurred, with a spinner.
};

class ZVVFrameBus;

class ZVVFrameSink {
public:
    virtual ~ZVVFrameSink() = default;
    /// The frame may be null. The sink may use the bus, or leave it, from inside this call.
    virtual void zvvBus(ZVVFrameBus& bus, const ZVVFramePtr& frame, ZVVState state) = 0;
};

/// Fans one stream of frames out to any number of sinks. A busy sink builds up no queue: it gets the newest
/// frame and state when it is ready again. Any thread; always held by a `std::shared_ptr`.
class ZVVFrameBus : public std::enable_shared_from_this<ZVVFrameBus> {
public:
    explicit ZVVFrameBus(QString name = "bus") : name_(std::move(name)) {}

    [[nodiscard]] const QString& name() const { return name_; }

    /// The sink is called on this thread's event loop, first with the present frame and state, until the result
    /// is dropped. Drop it on this thread, no later than the sink.
    [[nodiscard]] Subscription addSink(ZVVFrameSink& sink);
    [[nodiscard]] std::size_t sinkCount();

    /// Null clears the last frame.
    void publish(ZVVFramePtr frame);
    void setState(ZVVState state);
    /// Delivers the last frame again, after the share's layout has changed.
    void refresh();

    [[nodiscard]] ZVVState state() const { return read(state_); }
    [[nodiscard]] ZVVFramePtr lastFrame() const { return read(last_); }
    [[nodiscard]] std::uint64_t published() const { return read(published_); }
    [[nodiscard]] std::uint64_t delivered() const { return read(delivered_); }
    [[nodiscard]] std::uint64_t coalesced() const { return read(coalesced_); }

    /// Where a shared screen, and its sharer's face, lie in the frame: 0 to 1 from the top left. Empty for none.
    [[nodiscard]] QRectF contentRect() const { return read(contentRect_); }
    [[nodiscard]] QRectF faceRect() const { return read(faceRect_); }
    /// A new layout was announced, and no frame of it has arrived yet.
    [[nodiscard]] bool contentPending() const { return read(contentPending_); }
    void setShareLayout(const QRectF& content, const QRectF& face, bool pending = false);

private:
    struct ZVVSinkEntry;

    template <class T>
    [[nodiscard]] T read(const T& field) const {
        const std::lock_guard lock(mutex_);
        return field;
    }

    // With the lock held.
    void prune();
    void scheduleAll();
    void schedule(const std::shared_ptr<ZVVSinkEntry>& entry);

    void deliver(ZVVSinkEntry& entry);

    const QString name_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ZVVSinkEntry>> sinks_;
    ZVVFramePtr last_;
    ZVVState state_ = ZVVState::off;
    std::uint64_t published_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t coalesced_ = 0;
    QRectF contentRect_;
    QRectF faceRect_;
    bool contentPending_ = false;
};

using ZVVBusPtr = std::shared_ptr<ZVVFrameBus>;

} // namespace zv
