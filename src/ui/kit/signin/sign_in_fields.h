#pragma once

// The entries of the sign-in form: a text field in its own box, and the six cells of an e-mail code.

#include "ui/kit/design/layout.h"
#include "ui/kit/signin/sign_in_strings.h"
#include "ui/kit/signin/sign_in_style.h"

#include <optional>

class QLineEdit;

namespace zv {

/// Which entry of the form has the keyboard. The form owns it; an entry sets it when it is clicked into.
using ZVSignInFocus = Observable<std::optional<ZVSignInField>>;

/// One line of text in a rounded box whose border shows the focus and an error. A secure entry masks its text
/// and has a button that shows it. Return runs `onSubmit`.
class SignInField : public View {
public:
    enum class Kind { email, name, password, newPassword };

    struct Options {
        Binding<QString> text;
        bool secure = false;
        LiveText placeholder = {};
        LiveText label = {};
        Kind kind = Kind::email;
        ZVSignInField id = ZVSignInField::email;
        Live<ZVSignInStrings> strings = {};
        Live<bool> invalid = false;
        Action onSubmit = {};
    };

    SignInField(Options options, ZVSignInFocus& focus, QWidget* parent = nullptr);

    /// Null in a static rendering.
    [[nodiscard]] QLineEdit* editor() const { return editor_; }
    [[nodiscard]] bool isRevealed() const { return reveal_(); }
    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    void environmentChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    Options options_;
    ZVSignInFocus& focus_;
    Observable<bool> reveal_{false};
    QLineEdit* editor_ = nullptr;
    bool built_ = false;
};

/// The six cells of an e-mail code, over a field that is all but invisible and takes typing and paste.
class CodeCells : public View {
public:
    static constexpr int cells = 6;

    CodeCells(Binding<QString> code, LiveText label, ZVSignInFocus& focus, Action onSubmit, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* editor() const { return editor_; }
    /// The cell where the next digit goes; none once all are full.
    [[nodiscard]] std::optional<int> activeCell() const;

protected:
    void paint(QPainter& painter) override;
    void environmentChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Binding<QString> code_;
    LiveText label_;
    ZVSignInFocus& focus_;
    Action onSubmit_;
    QLineEdit* editor_ = nullptr;
};

/// An error of the form, in a dark red plate as wide as the form.
class ErrorPlate : public Panel {
public:
    explicit ErrorPlate(LiveText text, QWidget* parent = nullptr);
};

/// What takes the form's place while the service cannot be reached. Escape goes back, Return tries again.
class ZVUnreachableView : public View {
public:
    ZVUnreachableView(Live<ZVSignInStrings> strings, Action back, Action tryAgain, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Action back_;
    Action tryAgain_;
};

} // namespace zv
