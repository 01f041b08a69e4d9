#pragma once

#include <string_view>

/// The fixed labels of the camera pairing protocol; see docs/protocol-constants.md.
namespace zv::CamLabels {

inline constexpr std::string_view serviceName = "zvcam1-svc";
inline constexpr std::string_view transcriptTag = "zvcam1";
inline constexpr std::string_view hostSigning = "zvcam1-srv";
inline constexpr std::string_view cameraSigning = "zvcam1-cli";
inline constexpr std::string_view refusalSigning = "zvcam1-err";
inline constexpr std::string_view pairingKey = "zvcam1-kd";
inline constexpr std::string_view hostProof = "srv";
inline constexpr std::string_view cameraProof = "cli";

static_assert(serviceName.size() == 10 && transcriptTag.size() == 6 && pairingKey.size() == 9);
static_assert(hostSigning.size() == 10 && cameraSigning.size() == 10 && refusalSigning.size() == 10);
static_assert(hostProof.size() == 3 && cameraProof.size() == 3);

} // namespace zv::CamLabels
