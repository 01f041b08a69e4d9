#pragma once

#include "support/app/running_application.h"

namespace zv::test {

/// The sign-in dialog's title.
inline const QString kAccountDialog = "Vantrell Artist";

/// The account button of the main window's header, which is there only while someone is signed in.
[[nodiscard]] Wanted headerAccountButton();

/// A signed-out performer's way to the sign-in dialog: the header's settings button, the settings window's account
/// tab and its `button` ("Sign In" or "Create Account").
void openFromTheAccountTab(RunningApplication& app, const QString& button);

/// Signs in through the account tab and its dialog, and closes the settings window; false when the dialog or the
/// window did not close.
[[nodiscard]] bool signInFromTheAccountTab(RunningApplication& app, const QString& email, const QString& password);

/// Closes the settings window by Escape, as a person would; false when it did not close.
[[nodiscard]] bool closeTheSettingsWindow(RunningApplication& app);

/// Opens the header's account menu and clicks its last row, Sign Out. A popup is not among the windows that the
/// accessibility interface lists, so the row is found as a person would, by where it is drawn.
void signOutFromTheHeader(RunningApplication& app, const PrivateDisplay& display);

} // namespace zv::test
