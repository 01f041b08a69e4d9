#pragma once

// The buttons and small marks of the sign-in form. The buttons take the width that they are given.

#include "services/signin/identity.h"
#include "ui/kit/design/button.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/meters/ticker.h"

namespace zv {

/// The copper button that moves a step on.
class ZVSignInPrimaryButton : public Button {
public:
    ZVSignInPrimaryButton(LiveText title, Live<bool> enabled, int height, Action action, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    LiveText title_;
    Live<bool> enabled_;
};

/// The outlined button for the other way out.
class ZVSignInSecondaryButton : public Button {
public:
    ZVSignInSecondaryButton(LiveText title, int height, Action action, QWidget* parent = nullptr);
};

/// The white button of an identity provider. `compact` makes its content a point smaller.
class ZVProviderButton : public Button {
public:
    ZVProviderButton(ZVIdentityKind kind, LiveText title, bool compact, Action action, QWidget* parent = nullptr);
};

/// The four-colour G, as large as its shorter side.
class ZVGoogleMark : public Canvas {
public:
    explicit ZVGoogleMark(QSize size, QWidget* parent = nullptr);
};

/// A rule with a word in its middle.
class ZVOrDivider : public View {
public:
    explicit ZVOrDivider(LiveText text, QWidget* parent = nullptr);
};

/// The small busy ring; it stands still in a static rendering.
class ZVSignInSpinner : public View {
public:
    explicit ZVSignInSpinner(QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    void environmentChanged() override;

private:
    ZVTicking* turning_ = nullptr;
    double angle_ = 0; ///< Degrees, clockwise from 3 o'clock.
};

/// A small text link that brightens under the pointer.
class SignInLink : public Button {
public:
    SignInLink(LiveText title, Action action, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    LiveText title_;
};

} // namespace zv
