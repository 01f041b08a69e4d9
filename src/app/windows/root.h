#pragma once

#include "runtime/event_loop.h"
#include "ui/kit/design/view.h"
#include "ui/screens/session/performer_environment.h"

#include <QPointer>

class QDialog;

namespace zv {

class AppSession;
class SessionModel;
class ZVWindowContentLayout;

/// The content of the main window. It joins the performer's interface, which knows nothing of `AppSession`, to it:
/// one screen for each model, and over it what belongs to no session.
class Root : public View {
public:
    explicit Root(AppSession& session);

    void setMinSize(QSize size);

private:
    void replaceScreen(const std::shared_ptr<SessionModel>& model);
    /// Reacts to the model's events for as long as its screen lives.
    void followModel(SessionModel& model);
    [[nodiscard]] PerformerEnvironment performerEnvironment() const;
    void appeared();
    void presentAwdlSheet(bool wanted);

    AppSession& session_;
    ZVWindowContentLayout* layers_;
    QWidget* screen_ = nullptr;
    QPointer<QDialog> awdlSheet_;
    Lifetime lifetime_;
};

} // namespace zv
