#pragma once

#include "base/notes/blob_line.h"

#include <QString>

#include <memory>
#include <optional>

namespace zv {

enum class ZVDawTransport { stopped, playing, recording };

[[nodiscard]] QString rawValue(ZVDawTransport transport);

/// The state of the producer's DAW.
struct ZVDawState {
    ZVDawTransport transport;
    std::optional<QString> project;
    std::optional<bool> io;

    /// Trims the project's name and cuts it to `ZVDawStateLine::maxProject`; an empty one is none.
    explicit ZVDawState(ZVDawTransport state, const std::optional<QString>& projectName = {},
                        std::optional<bool> ioFlag = {});

    bool operator==(const ZVDawState&) const = default;
};

/// "blob.daw <transport> <project in base64, or -> [io=0|1]"
namespace ZVDawStateLine {

inline constexpr const char* op = "blob.daw";
inline constexpr qsizetype maxProject = 200; ///< graphemes

[[nodiscard]] bool isDaw(const QString& line);
[[nodiscard]] QString line(const ZVDawState& state);
[[nodiscard]] std::optional<ZVDawState> parse(const QString& line);

} // namespace ZVDawStateLine

/// For the side that owns the DAW: sends its state when it changes, when the link comes up, and now and then.
class ZVDawStateSender {
public:
    static constexpr double refresh = 5;

    /// Does not keep the channel alive.
    explicit ZVDawStateSender(ZVBlobLineChannel* channel) : channel_(ZVBlobLineChannel::weakReference(channel)) {}

    /// True when the channel took a line.
    bool tick(const ZVDawState& state, bool up, double now);

    /// Forgets what was sent, so that the next tick sends.
    void reset() { sent_.reset(); }

    [[nodiscard]] const std::optional<ZVDawState>& sent() const { return sent_; }
    [[nodiscard]] int lines() const { return lines_; }

private:
    std::weak_ptr<ZVBlobLineChannel> channel_;
    std::optional<ZVDawState> sent_;
    double sentAt_ = 0;
    int lines_ = 0;
};

} // namespace zv
