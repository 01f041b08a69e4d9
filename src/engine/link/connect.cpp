#include "engine/link/connect.h"

#include "engine/link/carrier.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

/// In the order of zv_xt_kind.
constexpr std::array<std::string_view, 5> kKindNames{"auto", "tcp", "quic", "tcp-plain", "udp"};

const char* tlsDescription(int kind) {
    switch (kind) {
    case ZV_XT_QUIC: return "TCP+TLS 1.2 (ru-узел: без QUIC, R267)";
    case ZV_XT_AUTO: return "TCP+TLS (auto = Zuvura: живое — свой UDP по билету, R237)";
    case ZV_XT_UDP: return "TCP+TLS (udp: живое — свой UDP по билету, R667)";
    default: return "TCP+TLS";
    }
}

} // namespace

int zv_xt_parse(const char* text) {
    if (!text) return ZV_XT_AUTO;
    const auto name = std::ranges::find(kKindNames, text);
    return name == kKindNames.end() ? -1 : static_cast<int>(name - kKindNames.begin());
}

const char* zv_xt_name(int kind) {
    return kKindNames[kind > ZV_XT_AUTO && kind <= ZV_XT_UDP ? kind : ZV_XT_AUTO].data();
}

int zv_xc_connect_tr(int stack, std::string_view target, zv_xc& xc, const zv_tls_opt* opt, int kind) {
    const bool secure = opt && opt->on && kind != ZV_XT_TCP_PLAIN;
    if (secure && kind == ZV_XT_QUIC && !opt->ru) return zv_quic_connect(target, xc, opt);
    if (zv_xc_connect_tls(stack, target, xc, secure ? opt : nullptr) < 0) return -1;
    xc.desc = secure ? tlsDescription(kind) : "TCP открытый (tcp-plain)";
    return 0;
}

} // namespace zv
