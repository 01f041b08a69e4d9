#pragma once

#include "runtime/event_loop.h"
#include "session/invite/guest_join.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/view.h"
#include "ui/screens/texts/l10n.h"

namespace zv {

/// Leads the performer into a producer's room: the full link when the key is missing, the name, the wait for
/// admission, and each outcome. It draws the screen that `GuestJoin` is on, and each button calls one of its
/// operations; the card decides nothing of the flow.
class GuestJoinCard : public View {
    Q_OBJECT

public:
    /// Its size on a screen that holds it; on a lower one it is as high as its place, and its content scrolls.
    static constexpr QSize size{340, 440};

    /// `join` outlives it.
    GuestJoinCard(GuestJoin& join, L10n t, QWidget* parent = nullptr);

    /// What the closing button of the screen that the card shows does: Escape does it too. Nothing while an update
    /// runs, whose screen has no button.
    static void closeFlow(GuestJoin& join);

    /// The whole percentage of a download, as shown.
    [[nodiscard]] static QString percentage(double fraction);

    /// Its own size, which the card takes wherever its place holds it.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paint(QPainter& painter) override;

private:
    [[nodiscard]] QWidget* makeScreen(GuestJoin::Screen screen);
    [[nodiscard]] std::vector<LayoutItem> nameBody();
    [[nodiscard]] std::vector<LayoutItem> linkBody();
    [[nodiscard]] std::vector<LayoutItem> waitingBody();
    [[nodiscard]] std::vector<LayoutItem> updateBody();
    [[nodiscard]] std::vector<LayoutItem> studioOldBody();
    [[nodiscard]] std::vector<LayoutItem> infoBody(RK title, RK caption);

    GuestJoin& join_;
    const L10n t_;
};

/// Lies over the whole window: a scrim with the card while the join flow runs, then a short toast. It takes clicks
/// only while the card shows.
class GuestJoinOverlay : public View {
    Q_OBJECT

public:
    GuestJoinOverlay(GuestJoin& join, L10n t, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;

private:
    /// Gives the keyboard to the card, away from the screen beneath, unless it is on the card already.
    void takeKeyboard(QWidget& card);

    GuestJoin& join_;
    Lifetime lifetime_;
};

/// How far the update has come: 260 by 4 points, never under 6 % nor over the whole.
class UpdateBar : public View {
    Q_OBJECT

public:
    static constexpr double width = 260;

    explicit UpdateBar(std::optional<double> fraction, QWidget* parent = nullptr);

    [[nodiscard]] static double shownFraction(std::optional<double> fraction);

protected:
    void paint(QPainter& painter) override;

private:
    std::optional<double> fraction_;
};

} // namespace zv
