#include "base/status/link_verdict.h"

#include "base/language/kit_catalog.h"

#include <algorithm>

namespace zv {

void ZVLinkVerdict::peerSaid(std::optional<ZVLinkGrade> grade, double now) {
    peer_ = grade;
    peerAt_ = now;
}

std::optional<ZVLinkGrade> ZVLinkVerdict::peerFresh(double now) const {
    return now - peerAt_ < staleSeconds ? peer_ : std::nullopt;
}

std::optional<ZVLinkGrade> ZVLinkVerdict::shown(std::optional<ZVLinkGrade> own, double now) const {
    if (!own) return std::nullopt;
    return std::min(*own, peerFresh(now).value_or(*own));
}

std::optional<ZVLinkBlame> ZVLinkVerdict::blame(std::optional<ZVLinkGrade> own, double now) const {
    const auto theirs = peerFresh(now);
    if (!own || !theirs || own == theirs) return std::nullopt;
    return own > theirs ? ZVLinkBlame::peer : ZVLinkBlame::mine;
}

int ZVLinkVerdict::wire(std::optional<ZVLinkGrade> grade) {
    return grade ? static_cast<int>(*grade) : -1;
}

std::optional<ZVLinkGrade> ZVLinkVerdict::parse(std::int64_t code) {
    for (const ZVLinkGrade grade : kAllLinkGrades) {
        if (wire(grade) == code) return grade;
    }
    return std::nullopt;
}

std::optional<QString> ZVLinkVerdict::blameText(std::optional<ZVLinkBlame> blame, const QString& peer, ZVLang lang) {
    if (!blame) return std::nullopt;
    if (blame == ZVLinkBlame::mine) return ZVKitCatalog::text("link.blame.mine", lang);
    if (peer.isEmpty()) return ZVKitCatalog::text("link.blame.peerNoName", lang);
    return ZVKitCatalog::text("link.blame.peer", lang, {{"name", peer}});
}

std::optional<QString> ZVLinkVerdict::tooltip(std::optional<ZVLinkBlame> blame, const QString& peer,
                                              const ZVLinkMeasure& measure, ZVLang lang) {
    const auto whose = blameText(blame, peer, lang);
    const auto figures = measure.tooltipText(lang);
    if (whose && figures) return *whose + " · " + *figures;
    return whose ? whose : figures;
}

std::optional<int> ZVLinkVerdictSend::due(std::optional<ZVLinkGrade> grade, double now) {
    const int code = ZVLinkVerdict::wire(grade);
    if (last_ == code && now >= at_ && now - at_ < ZVLinkVerdict::resendSeconds) return std::nullopt;
    last_ = code;
    at_ = now;
    return code;
}

} // namespace zv
