#pragma once

/// What the session model derives for the stage, the header and the banner.

#include <cstdint>
#include <optional>

namespace zv {

enum class StageContent { waiting, video, lyrics, project };
/// The line under the stage.
enum class StageLine { heard, talking, micOff };
/// The pill in the header.
enum class HeaderLink { ok, selfOnly, weak, connecting, connectingLong, reconnecting };
/// `refused`: the hub turned the invitation down for good, and no attempt follows.
enum class Connection { connecting, connectingLong, refused, linked };

/// The card in the middle of the stage.
struct CenterCard {
    enum class Kind { waiting, lost };

    Kind kind = Kind::waiting;
    Connection connection = Connection::connecting; ///< while waiting

    [[nodiscard]] static CenterCard waiting(Connection connection) { return {Kind::waiting, connection}; }
    [[nodiscard]] static CenterCard lost() { return {Kind::lost}; }

    bool operator==(const CenterCard&) const = default;
};

/// What is happening to the take.
struct Banner {
    enum class Kind { recording, saved, uploading, none };

    Kind kind = Kind::none;
    std::int64_t take = 0;
    std::optional<std::int64_t> percent; ///< while uploading, once known

    [[nodiscard]] static Banner recording(std::int64_t take) { return {Kind::recording, take}; }
    [[nodiscard]] static Banner saved(std::int64_t take) { return {Kind::saved, take}; }
    [[nodiscard]] static Banner uploading(std::int64_t take, std::optional<std::int64_t> percent) {
        return {Kind::uploading, take, percent};
    }

    bool operator==(const Banner&) const = default;
};

} // namespace zv
