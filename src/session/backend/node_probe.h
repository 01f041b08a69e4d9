#pragma once

#include "runtime/json.h"

#include <vector>

/// Measures how well relay nodes can be reached from here.
namespace zv::NodeProbe {

struct Target {
    QString name;
    QString relay; ///< host:port
};

/// One JSON object for each of the first eight targets. Blocks for about `ms`, so call it on a worker thread.
/// Without a `ca` file the service profile's applies.
[[nodiscard]] std::vector<Json> run(const std::vector<Target>& targets, const std::optional<QString>& token, int ms,
                                    const std::optional<QString>& ca = {});

} // namespace zv::NodeProbe
