#pragma once

/// Transport kinds of the engine configuration, and the connect that turns a kind into a connection.

#include "engine/link/connection.h"
#include "engine/util/log.h"

#include <cstdint>
#include <string_view>

namespace zv {

enum zv_xt_kind : int {
    ZV_XT_AUTO = 0,      ///< As ZV_XT_UDP.
    ZV_XT_TCP = 1,       ///< TCP with TLS.
    ZV_XT_QUIC = 2,      ///< QUIC; TCP with TLS 1.2 towards the restricted region.
    ZV_XT_TCP_PLAIN = 3, ///< TCP without TLS.
    ZV_XT_UDP = 4,       ///< TCP with TLS, and live audio on the UDP leg.
};

/// Process-wide counts for the transport summary. No connect races QUIC against TCP, so only
/// `quic_ready` ever grows.
struct zv_xt_counts {
    std::uint32_t auto_attempts = 0;
    std::uint32_t auto_fallbacks = 0;
    std::uint32_t quic_ready = 0;
    std::uint32_t tcp_ready = 0;
};

/// The kind that an option names: ZV_XT_AUTO for none, -1 for an unknown text.
[[nodiscard]] int zv_xt_parse(const char* text);
[[nodiscard]] const char* zv_xt_name(int kind);
[[nodiscard]] zv_xt_counts zv_xt_get();

/// Where QUIC connections started by the calling thread write their lines; none for silence.
void zv_quic_set_log(zv_log* log);

/// Starts the connection of a transport kind and describes it in `xc.desc`.
int zv_xc_connect_tr(int stack, std::string_view target, zv_xc& xc, const zv_tls_opt* opt, int kind);

} // namespace zv
