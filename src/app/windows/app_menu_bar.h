#pragma once

#include "ui/kit/design/live.h"

#include <QKeySequence>
#include <QMenuBar>

class QKeyEvent;

namespace zv {

class AppSession;

/// The main window's menus. Titles, keys and what is enabled follow the session and the language.
class AppMenuBar : public QMenuBar {
public:
    AppMenuBar(AppSession& session, Action quit, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command {
        LiveText title;
        Action action;
        /// Works in every window of the application.
        Live<QKeySequence> key = {};
        Live<bool> enabled = true;
    };

    void addApplicationMenu(Action quit);
    void addFileMenu();
    void addWindowMenu();

    QMenu* addTitledMenu(LiveText title);
    static void add(QMenu* menu, Command command);
    /// The catalogue's "menu.<key>".
    [[nodiscard]] LiveText standardTitle(const QString& key) const;
    /// `key`, until the user gives the shortcut `actionID` another: from then on the dispatcher alone handles it.
    [[nodiscard]] Live<QKeySequence> unlessRebound(const QString& actionID, QKeySequence key) const;
    void showAboutPanel();
    /// Where the layout types no Latin letters, a key press that no control took and that the layout's letter gave no
    /// item: the item whose key equivalent the key's place has under a US layout, triggered. True when one was.
    bool triggerByPlace(const QKeyEvent& press);

    AppSession& session_;
    std::unique_ptr<QWidget> aboutPanel_;
};

} // namespace zv
