#pragma once

#include "support/app/running_application.h"

namespace zv::test {

/// Rows of the account menu below the header's account button.
enum class AccountRow { signIn, createAccount, signOut };

/// Opens the account menu and clicks a row. A popup is not among the windows that the accessibility interface
/// lists, so the row is found as a person would, by where it is drawn.
void chooseFromAccountMenu(RunningApplication& app, const PrivateDisplay& display, AccountRow row);

/// The sign-in dialog's title.
inline const QString kAccountDialog = "Vantrell Artist";

/// Signs in through the account menu and its dialog; false when the dialog did not close.
[[nodiscard]] bool signInFromTheHeader(RunningApplication& app, const PrivateDisplay& display, const QString& email,
                                       const QString& password);

} // namespace zv::test
