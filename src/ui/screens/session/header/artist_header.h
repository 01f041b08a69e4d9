#pragma once

#include "ui/kit/chrome/main_header.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/session/session_texts.h"

namespace zv {

/// The top strip of the session layout: who and what the session is, its clock, transport and link.
class ArtistHeader : public ZVMainHeader {
public:
    ArtistHeader(SessionModel& model, const SessionTexts& t, const PerformerEnvironment& environment,
                 QWidget* parent = nullptr);

    /// The most urgent thing that the two lines have to say.
    [[nodiscard]] static ZVHeaderInfo info(const SessionModel& model, const L10n& t);
    /// There is a call, or was one, but no audio link; so there is no transport to show.
    [[nodiscard]] static bool talkOnly(const SessionModel& model);
    /// The second line during a call.
    [[nodiscard]] static QString coreLine(const SessionModel& model, const L10n& t);
    [[nodiscard]] static std::optional<QString> talkHelp(const SessionModel& model, const L10n& t);

protected:
    void paint(QPainter& painter) override;
};

} // namespace zv
