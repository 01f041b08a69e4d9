#pragma once

#include "base/status/link_grade.h"
#include "base/status/link_vocabulary.h"
#include "session/model/vocabulary/presentation.h"
#include "ui/kit/design/layout.h"
#include "ui/screens/session/session_texts.h"

#include <optional>

namespace zv {

/// What the header says about the link; the statistics and the journal ask the same two rules.
/// As a view it is the plain pill, for when `status` gives nothing.
class LinkStatus : public Panel {
public:
    struct Look {
        QString text;
        ZVRGB dot;
        ZVRGB ink;
    };

    LinkStatus(const SessionModel& model, const SessionTexts& t, QWidget* parent = nullptr);

    /// While no engine runs since its start failed, or it would not start for want of disk space: that no take
    /// records and nobody hears the performer, and what to do about it. It stands in place of any other status.
    [[nodiscard]] static std::optional<ZVLinkStatusText> refusal(const SessionModel& model, ZVLang lang);
    /// None while connecting, or while only the own side is up.
    [[nodiscard]] static std::optional<ZVLinkStatusText> status(const SessionModel& model, const L10n& t);
    [[nodiscard]] static Look look(HeaderLink link, const L10n& t, std::optional<ZVLinkGrade> grade,
                                   ZVLinkMeasure measure);
    [[nodiscard]] static Look look(const SessionModel& model, const L10n& t);
    [[nodiscard]] static bool isPoor(const SessionModel& model);
    /// The link is up, but the producer has gone from it.
    [[nodiscard]] static bool studioGone(const SessionModel& model);
};

} // namespace zv
