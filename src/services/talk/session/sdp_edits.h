#pragma once

/// What is changed in, and read from, a session description on its way to and from WebRTC.

#include <QString>

namespace zv {

/// Which of a computer's own addresses may be offered and tried, beyond its public ones.
struct CandidatePolicy {
    bool allowLAN = true;
    bool allowLoopback = false;
};

/// Asks for Opus as speech needs it: mono at 48 kbps, with error correction and without gaps.
[[nodiscard]] QString zvt_opus(const QString& sdp);

[[nodiscard]] bool zvt_cand_ok(const QString& candidate, const CandidatePolicy& policy);
/// Without the candidates that the policy refuses.
[[nodiscard]] QString zvt_sdp_filter(const QString& sdp, const CandidatePolicy& policy);

/// For the log: whether the video sections ask for transport-wide congestion control.
[[nodiscard]] QString zvt_twcc(const QString& sdp);

} // namespace zv
