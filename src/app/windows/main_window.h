#pragma once

#include "ui/kit/design/live.h"

#include <QWidget>

namespace zv {

class AppSession;

/// The application's one main window: the menu bar over `Root`.
class MainWindow : public QWidget {
public:
    /// Closing the window only asks to `quit`, so it stays on screen until the application ends.
    MainWindow(AppSession& session, Action quit);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Action quit_;
};

} // namespace zv
