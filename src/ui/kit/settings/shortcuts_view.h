#pragma once

#include "ui/kit/design/view.h"
#include "ui/kit/settings/shortcuts_model.h"

#include <QPointer>

#include <functional>
#include <map>

class QBoxLayout;

namespace zv {

/// The editor of keyboard shortcuts. It only shows what it is given and reports clicks: the host filters,
/// records keys, finds conflicts and stores. Rows are rebuilt only when the list of actions changes, and
/// the search field never is.
class ZVShortcutsView : public View {
public:
    struct Options {
        Live<ZVShortcutsStrings> strings;
        Live<std::vector<ZVShortcutGroupModel>> groups;
        Binding<QString> search;
        Live<std::optional<QString>> recording; ///< The id of the row whose key is being recorded.
        Live<std::optional<ZVShortcutConflict>> conflict;
        Live<bool> allDefault;
        std::function<void(QString rowID)> record;
        std::function<void(QString rowID)> reset;
        Action resetAll;
        Action replace;
        Action cancel;
        QWidget* header = nullptr; ///< Shown between the legend and the columns' headers.
    };

    explicit ZVShortcutsView(Options options, QWidget* parent = nullptr);

    /// The width of the column of badges.
    [[nodiscard]] static int worksWidth(const ZVShortcutsStrings& strings);

private:
    /// Each group's id with those of its rows.
    using Outline = std::vector<std::pair<QString, QStringList>>;

    [[nodiscard]] Live<ZVShortcutsStrings> texts() const;
    [[nodiscard]] QLayout* searchLine();
    [[nodiscard]] Outline outline() const;
    [[nodiscard]] ZVShortcutRowModel rowWith(const QString& groupID, const QString& rowID) const;

    void showGroups(const Outline& outline);
    [[nodiscard]] QWidget* groupCard(const QString& groupID, const QStringList& rowIDs);
    void placeBanner();

    Options options_;
    // Copies of the host's values, which every row reads and the host may work out at some cost.
    Observable<ZVShortcutsStrings> strings_;
    Observable<std::vector<ZVShortcutGroupModel>> groups_;

    QBoxLayout* list_;
    std::map<QString, QWidget*> rows_;
    QPointer<QWidget> banner_;
};

} // namespace zv
