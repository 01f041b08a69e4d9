#pragma once

#include <memory>

namespace rtc {
class SSLCertificateVerifier;
}

namespace zv {

/// Lets TURN over TLS trust the system's authorities and the service profile's; WebRTC alone knows only a
/// list of its own. It still checks the server's name itself.
[[nodiscard]] std::unique_ptr<rtc::SSLCertificateVerifier> makeTurnCertificateVerifier();

} // namespace zv
