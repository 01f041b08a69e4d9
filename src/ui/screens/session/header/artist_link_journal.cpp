#include "ui/screens/session/header/artist_link_journal.h"

#include "session/model/session_model.h"
#include "ui/screens/session/header/link_status.h"

#include <array>

namespace zv::ArtistLinkJournal {
namespace {

QString caseName(HeaderLink link) {
    constexpr std::array kNames{"ok", "selfOnly", "weak", "connecting", "connectingLong", "reconnecting"};
    return kNames.at(static_cast<std::size_t>(link));
}

QStringList reasons(const SessionModel& model) {
    QStringList tags{"link:" + caseName(model.headerLink())};
    if (model.isRecording()) tags << "rec";
    if (model.serverDown()) tags << "server_down";
    if (model.linkRefused()) tags << "link_refused";
    if (model.wifiStall()) tags << "wifi_stall";
    if (LinkStatus::studioGone(model)) tags << "studio_gone";
    if (model.keyMismatch()) tags << "key_mismatch";
    if (const auto disk = model.diskWarning()) tags << "disk:" + rawValue(disk->kind);
    if (model.cardRate->kind == CardRate::Kind::resampled) tags << "resampled";
    if (const auto own = model.linkOwnGrade(); own && own != model.linkGrade()) tags << "own:" + word(*own).toLower();
    if (const auto blame = model.linkBlame()) tags << (*blame == ZVLinkBlame::mine ? "blame:mine" : "blame:peer");
    return tags;
}

} // namespace

ZVLinkLog::Entry entry(const SessionModel& model, const L10n& t, const QString& node) {
    if (const auto text = LinkStatus::status(model, t)) return ZVLinkLog::Entry::of(*text, node, reasons(model));
    return {.state = caseName(model.headerLink()),
            .pill = LinkStatus::look(model, t).text,
            .lock = rawValue(ZVLinkLock::none),
            .node = node,
            .why = reasons(model)};
}

} // namespace zv::ArtistLinkJournal
