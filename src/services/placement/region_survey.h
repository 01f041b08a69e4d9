#pragma once

#include "runtime/net/http_message.h"
#include "runtime/task.h"
#include "services/placement/room_region.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

/// Asks hubs whether they are alive, and whether they see this computer on a Russian network.
namespace zv::RoomRegion {

struct Answer {
    bool alive = false; ///< It answered over HTTP at all.
    std::optional<int> ru;

    bool operator==(const Answer&) const = default;
};

/// Never fails, and may be run on any thread.
using Ask = std::function<Task<Answer>(QUrl)>;

/// The 0 or 1 of a proper answer to "/v1/region".
[[nodiscard]] std::optional<int> regionOf(const HttpResponse& response);

[[nodiscard]] Ask httpAsk(double timeoutSeconds);

/// Asks every distinct hub at once. The region is that of the first hub in the list that names one.
Task<Survey> survey(QStringList hubs, Ask ask);

/// The same on a worker thread, while the caller blocks for at most the time-out and half a second.
/// A survey that is not through by then counts as one in which nothing answered.
[[nodiscard]] Survey surveyBlocking(const QStringList& hubs, double timeoutSeconds, Ask ask = {});

/// Surveys the invite's hub, its pipe and the hubs in Russia, blocking for at most 3 seconds.
/// None, with nothing asked, when the hub is not a listed one abroad that has a pipe.
[[nodiscard]] std::optional<PerformerRoute> performerRoute(const QString& inviteHub, const BootstrapList& list,
                                                           Ask ask = {});

} // namespace zv::RoomRegion
