#pragma once

#include "base/status/link_log.h"
#include "ui/screens/texts/l10n.h"

namespace zv {
class SessionModel;
}

namespace zv::ArtistLinkJournal {

/// What the header says about the link, with a tag for each fact behind it. `node` is the relay's label.
[[nodiscard]] ZVLinkLog::Entry entry(const SessionModel& model, const L10n& t, const QString& node);

} // namespace zv::ArtistLinkJournal
