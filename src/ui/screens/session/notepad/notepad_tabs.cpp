#include "ui/screens/session/notepad/notepad_tabs.h"

#include "runtime/listeners.h"
#include "session/model/session_model.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/plain_text.h"
#include "ui/kit/notepad/tab_strip.h"
#include "ui/screens/session/notepad/notepad_text.h"
#include "ui/screens/session/support/view_slot.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

namespace zv {
namespace {

constexpr int kLeastFieldWidth = 60;
constexpr int kLargestFieldWidth = 160;

class NoteTabButton : public Button {
public:
    NoteTabButton(SessionModel& model, const SessionTexts& t, NoteTabID id)
        : Button([&model, id] { model.selectNote(id); }), model_(model), t_(t), id_(id) {
        const auto selected = [&model, id] { return model.noteSelected() == id; };
        const auto makeFace = [this, selected](bool renaming) -> QWidget* {
            if (!renaming) return ZVNoteTabLabel::title([this] { return name(); }, selected);
            return new NoteRenameField([this] { return name(); }, [this](const QString& typed) { endRename(typed); });
        };
        QWidget* face = switched([&model, id] { return model.noteRenaming() == id; }, makeFace);
        setLayout(row({}, {new ZVNoteTabLabel(selected, false, face)}));
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setSelected(selected);
        followName([this] { return name(); });
    }

private:
    [[nodiscard]] QString name() const {
        const NoteTab* tab = model_.notebook->tab(id_);
        return tab ? tab->name : QString();
    }

    void beginRename() {
        model_.selectNote(id_);
        model_.noteRenaming = id_;
    }

    void endRename(const QString& typed) {
        if (model_.noteRenaming() == id_) model_.noteRenaming = 0;
        model_.renameNote(id_, typed);
    }

    void exportAs(bool pdf) const {
        if (const NoteTab* tab = model_.notebook->tab(id_)) NotepadText::exportTab(*tab, pdf, model_, t_);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && model_.canAddNote()) beginRename();
    }

    void contextMenuEvent(QContextMenuEvent*) override {
        openMenu(this, [this](QMenu* menu) {
            if (model_.canAddNote()) addMenuItem(menu, t_(K::nb_rename), [this] { beginRename(); });
            addMenuItem(menu, t_(K::nb_export_pdf), [this] { exportAs(true); });
            addMenuItem(menu, t_(K::nb_export), [this] { exportAs(false); });
        });
    }

    SessionModel& model_;
    SessionTexts t_;
    NoteTabID id_;
};

} // namespace

NoteRenameField::NoteRenameField(std::function<QString()> initial, std::function<void(const QString&)> done,
                                 QWidget* parent)
    : View(parent), initial_(std::move(initial)), done_(std::move(done)), field_(bareLineEdit()) {
    field_->setText(initial_());
    field_->setMinimumWidth(kLeastFieldWidth);
    field_->setMaximumWidth(kLargestFieldWidth);
    field_->installEventFilter(this);
    setLayout(row({}, {field_}));
}

void NoteRenameField::showEvent(QShowEvent*) {
    field_->setFocus();
    field_->selectAll();
}

bool NoteRenameField::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        callOnce(done_, field_->text());
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    callOnce(done_, key == Qt::Key_Escape ? initial_() : field_->text());
    return true;
}

NotepadTabs::NotepadTabs(SessionModel& model, const SessionTexts& t, QWidget* parent)
    : View(parent), model_(model), t_(t) {
    setLayout(row({.spacing = 2}));
    // However many tabs there are, they must not widen the panel.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    observe(this, [this] {
        std::vector<NoteTabID> ids;
        for (const NoteTab& tab : model_.notebook->tabs) ids.push_back(tab.id);
        if (std::exchange(ids_, ids) != ids) untracked([&] { showTabs(ids); });
    });
}

void NotepadTabs::showTabs(const std::vector<NoteTabID>& ids) {
    std::map<NoteTabID, QWidget*> before = std::exchange(buttons_, {});
    std::vector<QWidget*> shown;
    std::vector<bool> added;
    for (const NoteTabID id : ids) {
        auto kept = before.extract(id);
        QWidget* button = kept ? kept.mapped() : new NoteTabButton(model_, t_, id);
        buttons_[id] = button;
        layout()->removeWidget(button);
        layout()->addWidget(button);
        shown.push_back(button);
        added.push_back(!kept);
    }
    for (const auto& [id, gone] : before) delete gone;
    orderBesideNeighbours(shown, added);
}

void NotepadTabs::orderBesideNeighbours(const std::vector<QWidget*>& shown, const std::vector<bool>& added) {
    const auto firstKept = std::ranges::find(added, false);
    // Tabs that all came at once came with the strip, which took its turn where it lies.
    if (firstKept == added.end()) return;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (!added[at]) continue;
        if (at > 0) {
            QWidget::setTabOrder(shown[at - 1], shown[at]);
            continue;
        }
        const QWidget* next = shown[static_cast<std::size_t>(firstKept - added.begin())];
        QWidget* previous = next->previousInFocusChain();
        while (previous != next && previous->focusPolicy() == Qt::NoFocus) previous = previous->previousInFocusChain();
        QWidget::setTabOrder(previous, shown[at]);
    }
}

} // namespace zv
