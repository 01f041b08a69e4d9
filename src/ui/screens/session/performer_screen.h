#pragma once

#include "ui/kit/design/view.h"
#include "ui/screens/session/performer_environment.h"
#include "ui/screens/texts/l10n.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace zv {

class ArtistViewState;
class MeterHub;
class SessionModel;
class UserDefaults;

/// The content of the main window: the idle screen, or the session layout of header, stage, text panel and
/// bottom bar (docs/session-window.md). One screen serves one model; a new model needs a new screen.
///
/// While the session layout is shown, the keyboard shortcuts act on its model and its meters run.
/// The screen may be destroyed from inside any action of its own.
class PerformerScreen : public View {
public:
    struct Options {
        /// Fed by the caller. Without one the screen runs a hub of its own.
        std::shared_ptr<MeterHub> meters = {};
        /// Keeps the view state, the text panel's width and the notepad's frame. Has to outlive the screen.
        UserDefaults* defaults = nullptr;
        std::optional<double> textWidth = {};
        /// Without one the screen makes its own over `defaults`.
        std::shared_ptr<ArtistViewState> viewState = {};
        /// While it holds, `environment.idleScreen`, if there is one, replaces the session layout.
        Live<bool> idle = false;
        PerformerEnvironment environment = {};
    };

    /// The screen puts the model's producer name into `strings` itself.
    PerformerScreen(std::shared_ptr<SessionModel> model, L10n strings, Options options, QWidget* parent = nullptr);
    ~PerformerScreen() override;

    [[nodiscard]] MeterHub& hub() const { return *hub_; }
    [[nodiscard]] ArtistViewState& viewState() const { return *view_; }

private:
    [[nodiscard]] QWidget* makeSession();
    [[nodiscard]] QWidget* makeSplitRow();
    void sessionShown(bool shown);
    /// Gives the keyboard to the stage when the session layout first shows, and again whenever the control that had
    /// it goes.
    void placeKeyboard();

    std::shared_ptr<SessionModel> model_;
    L10n base_;
    Options options_;
    std::shared_ptr<MeterHub> hub_;
    std::shared_ptr<ArtistViewState> view_;
    QWidget* content_;
    QPointer<QWidget> stage_;
    bool keyboardPlaced_ = false;
};

} // namespace zv
