#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

namespace zv {

/// The rule of a line on the side channel, the narrow text path beside the audio.
namespace ZVBlobLine {

inline constexpr qsizetype maxBytes = 32768;

/// How many outgoing lines a carrier holds before it refuses more.
inline constexpr int queue = 4;

/// "blob." and printable ASCII, without a terminator.
[[nodiscard]] inline bool valid(const QString& line) {
    return line.size() <= maxBytes && line.startsWith(u"blob.") &&
           std::ranges::all_of(line, [](QChar each) { return each >= u' ' && each <= u'~'; });
}

} // namespace ZVBlobLine

/// Anything that carries side-channel lines to and from the peer. Main thread.
class ZVBlobLineChannel {
public:
    ZVBlobLineChannel() = default;
    ZVBlobLineChannel(const ZVBlobLineChannel&) = delete;
    ZVBlobLineChannel& operator=(const ZVBlobLineChannel&) = delete;
    virtual ~ZVBlobLineChannel() = default;

    /// True when the line was taken, which says nothing of delivery. A refused line is the caller's to offer again.
    virtual bool sendBlobLine(const QString& line) = 0;

    /// The carrier calls it for each received line, in order.
    std::function<void(const QString& line)> onBlobLine;

    /// A reference that expires with the channel, however that is owned. Empty for null.
    [[nodiscard]] static std::weak_ptr<ZVBlobLineChannel> weakReference(ZVBlobLineChannel* channel) {
        return channel ? channel->self_ : nullptr;
    }

private:
    const std::shared_ptr<ZVBlobLineChannel> self_{this, [](ZVBlobLineChannel*) {}};
};

} // namespace zv
