#pragma once

/// The certificates against which a relay's certificate is checked.

#include <gnutls/gnutls.h>

#include <memory>
#include <string>
#include <string_view>

namespace zv {

using TlsCredentials = std::shared_ptr<gnutls_certificate_credentials_st>;

/// Empty credentials, to be filled by the caller.
[[nodiscard]] TlsCredentials newTlsCredentials();

/// Trusts exactly the certificates of a PEM text. None when it holds none, or any that is damaged:
/// half a trust store is not what the operator meant.
[[nodiscard]] TlsCredentials zv_pem_certs(std::string_view pem);

/// The same for a file of less than 64 KiB.
[[nodiscard]] TlsCredentials zv_nwc_tls_anchors(const std::string& path);

/// The anchors of a file, or the system's for an empty path. A bad file never falls back to those.
[[nodiscard]] TlsCredentials trustFor(const std::string& caPath);

} // namespace zv
