#pragma once

/// The bodies of the profile API. An answer is read whole, or throws `malformedResponse`.

#include "services/profile/client/profile_client.h"

namespace zv::profile_wire {

[[nodiscard]] QByteArray putBody(const ZVProfileClient::Outgoing& item);
[[nodiscard]] QByteArray batchBody(const std::vector<ZVProfileClient::Outgoing>& items);
[[nodiscard]] QByteArray haveBody(const QStringList& shas);

[[nodiscard]] ZVProfileClient::Page page(const QByteArray& body);
[[nodiscard]] ZVProfileClient::Stored stored(const QByteArray& body);
[[nodiscard]] ZVProfileClient::Conflict conflict(const QByteArray& body);
[[nodiscard]] std::vector<ZVProfileClient::BatchItem> batchResults(const QByteArray& body, std::size_t itemsSent);
[[nodiscard]] QStringList missing(const QByteArray& body);

/// The error that stands for an answer outside 200 to 299.
[[nodiscard]] ZVAccountError asAccountError(const HttpResponse& rejected);

} // namespace zv::profile_wire
