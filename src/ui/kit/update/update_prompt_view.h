#pragma once

#include "ui/kit/design/view.h"

namespace zv {

/// One step of an update as its window shows it. Texts are getters, so that they follow the language.
struct UpdatePrompt {
    struct Choice {
        LiveText title;
        Action action;
    };

    LiveText title;
    LiveText detail;
    bool working = false;          ///< shows the progress bar, or a spinner while `fraction` is unknown
    std::optional<Choice> primary; ///< what Return does
    std::optional<Choice> secondary;
    Action close; ///< what Escape and closing the window do
};

/// The content of the update window, updated in place.
class UpdatePromptView : public View {
public:
    explicit UpdatePromptView(QWidget* parent = nullptr);

    Observable<UpdatePrompt> prompt;
    Observable<std::optional<double>> fraction;
    Observable<QString> notes;

    /// Called before the action of any button, and when the window is closed.
    Action onAnswered;

protected:
    void paint(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using ChoiceSlot = std::optional<UpdatePrompt::Choice> UpdatePrompt::*;

    [[nodiscard]] QWidget* makeProgress();
    [[nodiscard]] QWidget* makeNotes();
    [[nodiscard]] QWidget* makeButton(ChoiceSlot slot);
    void answer(const Action& action);
};

} // namespace zv
