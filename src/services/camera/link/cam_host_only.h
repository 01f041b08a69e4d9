#pragma once

#include "runtime/json.h"

#include <QString>

#include <optional>

/// Keeps a camera's video on the local network: only ICE host candidates with private IPv4 addresses pass,
/// and with `loopback` those of this computer.
namespace zv::CamHostOnly {

[[nodiscard]] bool addressOK(const QString& address, bool loopback);
/// The line may begin with "a=".
[[nodiscard]] bool candidateOK(const QString& line, bool loopback);
/// Without the candidate lines that fail.
[[nodiscard]] QString filterSDP(const QString& sdp, bool loopback);
/// A signalling message as it may pass; none when it must be dropped.
[[nodiscard]] std::optional<Json> filter(Json message, bool loopback);

} // namespace zv::CamHostOnly
