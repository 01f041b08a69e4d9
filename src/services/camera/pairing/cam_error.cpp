#include "services/camera/pairing/cam_error.h"

namespace zv {

std::optional<CamRefusal> camRefusalFrom(std::uint8_t rawValue) {
    const auto refusal = static_cast<CamRefusal>(rawValue);
    if (refusal < CamRefusal::unknownPair || refusal > CamRefusal::malformed) return std::nullopt;
    return refusal;
}

QString name(CamRefusal refusal) {
    switch (refusal) {
    case CamRefusal::unknownPair: return "unknown pair";
    case CamRefusal::auth: return "auth";
    case CamRefusal::forgotten: return "pair forgotten";
    case CamRefusal::version: return "version";
    case CamRefusal::malformed: return "malformed";
    }
    return {};
}

} // namespace zv
