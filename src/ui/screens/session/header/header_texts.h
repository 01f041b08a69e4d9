#pragma once

#include "session/model/vocabulary/media_status.h"
#include "ui/screens/texts/l10n.h"

namespace zv {

namespace FormatText {
/// "48 kHz · 24 bit · 96 BPM", of which only the rate is always there.
[[nodiscard]] QString text(const SessionFormat& format, const L10n& t);
/// Empty without a tempo.
[[nodiscard]] QString tempo(const SessionFormat& format, const L10n& t);
} // namespace FormatText

namespace TalkRouteText {
/// The way that talk takes, and its round trip.
[[nodiscard]] QString text(const TalkStatus& status, const L10n& t);
} // namespace TalkRouteText

} // namespace zv
