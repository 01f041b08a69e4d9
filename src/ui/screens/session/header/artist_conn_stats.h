#pragma once

#include "base/language/lang.h"
#include "base/status/conn_stats.h"
#include "services/video/link/link_stats.h"
#include "session/model/vocabulary/media_status.h"

namespace zv {
class SessionModel;
}

/// The performer's side of the connection statistics.
namespace zv::ArtistConnStats {

/// What only the application can gather.
struct Extra {
    std::optional<DIRuzozoStats> engine = {};
    std::optional<QString> node = {}; ///< The relay's label.
    std::optional<ZVConnStats::Video> videoSend = {};
    std::optional<ZVConnStats::Video> videoRecv = {};
    std::optional<QString> app = {};
    std::optional<QString> driver = {};
    std::optional<QString> au = {};
    std::optional<double> downKbps = {};
    std::optional<double> upKbps = {};

    bool operator==(const Extra&) const = default;
};

/// The video both ways as the link counts it: a side that carries nothing is left out.
void addVideo(Extra& extra, const ZVVLinkStats& video);

/// Its status is worded as the header words it.
[[nodiscard]] ZVConnStats snapshot(const SessionModel& model, const Extra& extra, ZVLang lang);

} // namespace zv::ArtistConnStats
