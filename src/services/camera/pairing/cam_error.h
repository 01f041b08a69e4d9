#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zv {

/// Why a host turns a camera away.
enum class CamRefusal : std::uint8_t { unknownPair = 1, auth, forgotten, version, malformed };

[[nodiscard]] std::optional<CamRefusal> camRefusalFrom(std::uint8_t rawValue);
[[nodiscard]] QString name(CamRefusal refusal);

/// The error of every pairing operation.
class CamError : public std::runtime_error {
public:
    enum class Kind {
        badCode,
        unsupportedVersion,
        timeout,
        protocolError,
        rejected,
        localNetworkDenied,
        network,
        closed,
        badServerProof,
        wrongMacKey,
    };

    [[nodiscard]] static CamError badCode(const QString& why) { return {Kind::badCode, "bad code: " + why}; }
    [[nodiscard]] static CamError unsupportedVersion(int version) {
        return {Kind::unsupportedVersion, "unsupported QR version " + QString::number(version)};
    }
    [[nodiscard]] static CamError timeout(const QString& of = {}) {
        return {Kind::timeout, of.isEmpty() ? "timeout" : "timeout (" + of + ")"};
    }
    [[nodiscard]] static CamError protocolError(const QString& what) {
        return {Kind::protocolError, "protocol: " + what};
    }
    [[nodiscard]] static CamError rejected(CamRefusal reason) {
        return {Kind::rejected, "rejected: " + name(reason), reason};
    }
    [[nodiscard]] static CamError localNetworkDenied(const QString& what) {
        return {Kind::localNetworkDenied, "LOCAL NETWORK DENIED: " + what};
    }
    [[nodiscard]] static CamError network(const QString& what) { return {Kind::network, what}; }
    [[nodiscard]] static CamError closed() { return {Kind::closed, "closed by peer"}; }
    [[nodiscard]] static CamError badServerProof() { return {Kind::badServerProof, "server proof mismatch"}; }
    [[nodiscard]] static CamError wrongMacKey() { return {Kind::wrongMacKey, "Mac key mismatch"}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    /// Set exactly for `rejected`.
    [[nodiscard]] std::optional<CamRefusal> refusal() const { return refusal_; }
    [[nodiscard]] QString description() const { return what(); }

    bool operator==(const CamError& other) const {
        return kind_ == other.kind_ && description() == other.description();
    }

private:
    CamError(Kind kind, const QString& text, std::optional<CamRefusal> refusal = {})
        : std::runtime_error(text.toStdString()), kind_(kind), refusal_(refusal) {}

    Kind kind_;
    std::optional<CamRefusal> refusal_;
};

/// A failure that came from the right host, so that trying its other addresses is pointless.
struct CamFinal : std::runtime_error {
    explicit CamFinal(CamError cause) : std::runtime_error(cause.what()), error(std::move(cause)) {}
    CamError error;
};

} // namespace zv
