#pragma once

/// Measures how well relay nodes can be reached from here, with a probe line and a run of echoes
/// over TLS. It uses no engine state, and blocks its caller for about the time budget at most.

#include <span>
#include <string>
#include <string_view>

namespace zv {

struct zv_np_res {
    // From the caller.
    std::string name;
    std::string addr; ///< host:port
    bool ru = false;  ///< The node lies in the restricted region.

    // From the probe; a time is -1 when unknown.
    bool ok = false;
    bool old = false; ///< The relay answered, but is too old to know the probe.
    double setup_ms = -1;
    double rtt_ms = -1; ///< Median.
    double jit_ms = -1; ///< 90th percentile minus median.
    double loss = 0;
    int sent = 0;
    int got = 0;
    std::string rname = "-"; ///< The name that the relay gave.
    std::string tok = "-";   ///< Its verdict on the token: "ok", "no" or "-".
    std::string peers = "-";
    std::string why; ///< Why the node failed.
};

/// Probes the first 8 nodes in parallel and answers how many are `ok`. An empty token or CA path
/// means none; a number below 1 means its default: 1500 ms, 16 pings, 40 ms apart.
int zv_np_run(std::span<zv_np_res> results, std::string_view token, int budget_ms, const std::string& ca_path,
              int pings, int interval_ms);

/// One result as a JSON object.
[[nodiscard]] std::string zv_np_json(const zv_np_res& result);

/// Takes the relay's answer to the probe line into the result: 0, or -1 when it is not one.
int zv_np_parse_head(std::string_view line, zv_np_res& result);

} // namespace zv
