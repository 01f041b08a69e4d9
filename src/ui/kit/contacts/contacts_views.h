#pragma once

/// The views of the contacts screen, each following the screen model: the outgoing call sheet, the
/// incoming banner, the contact menu, contact rows and recent tiles, the start view with its leads, and
/// the header button with its pop-over. Main thread only; they act only by calling the screen model.

#include "ui/kit/contacts/contacts_screen.h"
#include "ui/kit/contacts/contacts_widgets.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"

class QLineEdit;

namespace zv {

/// A container that lies on a rounded plate and reports the pointer over it.
class ZVHoverPanel : public View {
    Q_OBJECT

public:
    /// `fill` is asked with whether the pointer is over the panel.
    ZVHoverPanel(double radius, std::function<ZVRGB(bool hovered)> fill, QLayout* content, QWidget* parent = nullptr);

    /// Eases the fill from one colour to the other over `milliseconds` when the pointer comes or goes.
    void easeFill(int milliseconds);
    [[nodiscard]] bool hovered() const { return hovered_.get(); }
    [[nodiscard]] const Observable<bool>& hover() const { return hovered_; }

protected:
    void paint(QPainter& painter) override;
    bool event(QEvent* event) override;

private:
    double radius_;
    std::function<ZVRGB(bool)> fill_;
    Observable<bool> hovered_{false};
    QVariantAnimation ease_;
};

/// The card of an outgoing call over a dimmed start view.
class ZVCallSheetView : public View {
    Q_OBJECT

public:
    ZVCallSheetView(Live<ZVCallSheetModel> model, ZVContactsScreen& screen, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
};

/// A ringing call: who calls, and round decline and accept buttons.
class ZVIncomingBannerView : public Panel {
    Q_OBJECT

public:
    ZVIncomingBannerView(Live<ZVIncomingBannerModel> model, ZVContactsScreen& screen, QWidget* parent = nullptr);
};

/// Call, invite by link, remove and block, for one contact.
class ZVContactMenuView : public Panel {
    Q_OBJECT

public:
    ZVContactMenuView(QString id, ZVContactsScreen& screen, QWidget* parent = nullptr);
};

/// A recent contact: its avatar, name and when they last met, with a call button while hovered.
class RecentTileView : public ZVHoverPanel {
    Q_OBJECT

public:
    RecentTileView(Live<ZVRecentTile> tile, ZVContactsScreen& screen, QWidget* parent = nullptr);
};

/// A contact: avatar, name, presence, and call and menu buttons while hovered or while its menu is open.
class ContactRowView : public ZVHoverPanel {
    Q_OBJECT

public:
    ContactRowView(Live<ZVContactRowModel> row, ZVContactsScreen& screen, QWidget* parent = nullptr);
};

/// A text field on a rounded plate with a magnifying glass.
class ZVSearchField : public Panel {
    Q_OBJECT

public:
    ZVSearchField(Binding<QString> text, LiveText placeholder, std::optional<int> width, int height, ZVRGB fill,
                  ZVRGB stroke, QWidget* parent = nullptr);
    [[nodiscard]] QLineEdit* editor() const { return editor_; }

private:
    QLineEdit* editor_;
};

/// A section's title in small capitals.
class ZVSectionCaption : public Label {
    Q_OBJECT

public:
    explicit ZVSectionCaption(LiveText text, QWidget* parent = nullptr);
};

/// The studio side's lead: a copper new-session button and a hint.
class ZVStudioLead : public View {
    Q_OBJECT

public:
    ZVStudioLead(Live<ZVContactsText> text, Action action, QWidget* parent = nullptr);
};

/// The performer's lead: a field for a session link and a join button; Return joins too.
class ZVArtistLead : public View {
    Q_OBJECT

public:
    ZVArtistLead(Live<ZVContactsText> text, Binding<QString> link, Action join, QWidget* parent = nullptr);
    [[nodiscard]] QLineEdit* editor() const { return editor_; }

private:
    QLineEdit* editor_;
};

/// The idle screen's contacts: the host's lead, the recents (studio side), the contact list, and over
/// them the call sheet and the incoming banner.
class ZVContactsStartView : public View {
    Q_OBJECT

public:
    ZVContactsStartView(ZVContactsScreen& screen, QWidget* lead, QWidget* parent = nullptr);
};

/// A small round button for a window header that opens the contacts in a pop-over.
class ZVContactsHeaderButton : public Button {
    Q_OBJECT

public:
    explicit ZVContactsHeaderButton(ZVContactsScreen& screen, QWidget* parent = nullptr);
    [[nodiscard]] bool isOpen() const { return open_.get(); }
    void setOpen(bool open) { open_ = open; }
    [[nodiscard]] Accessibility accessibility() override;

protected:
    void paint(QPainter& painter) override;
    [[nodiscard]] Shape focusShape() const override;

private:
    ZVContactsScreen& screen_;
    Observable<bool> open_{false};
};

/// The pop-over's content: a search field over every contact row, each with its call button.
class ZVContactsPopover : public Panel {
    Q_OBJECT

public:
    explicit ZVContactsPopover(ZVContactsScreen& screen, QWidget* parent = nullptr);
};

} // namespace zv
