#pragma once

#include "runtime/clock.h"
#include "ui/kit/design/live.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zv {

/// A small card in the top-right corner of the screen that tells of a lost or returned audio device.
/// It floats over every window on every desktop and never takes the keyboard focus.
class ZVDeviceBanner : public QObject {
public:
    enum class Kind { lost, back };

    struct Texts {
        QString title;
        QString line = {}; ///< On a lost banner only, like `link`.
        QString link = {};
    };

    struct Loc {
        std::function<Texts(const QString& lostDevice, const QString& deviceInUse)> lost;
        std::function<Texts(const QString& device)> back;
    };

    static constexpr double lostSeconds = 8;
    static constexpr double backSeconds = 2;
    static constexpr double afterHoverSeconds = 3;

    explicit ZVDeviceBanner(Clock& clock = systemClock());
    ~ZVDeviceBanner() override;

    /// With `deviceInUse`, `device` was lost and that one has taken over; without, the lost device is back,
    /// which is shown only in place of a lost banner. The link calls `dismiss` and then `openSettings`.
    void notice(const std::optional<QString>& deviceInUse, const std::optional<QString>& device, const Loc& loc,
                Action openSettings, Action dismiss);
    /// Shows the banner, or refills the one that is up and starts its time anew.
    void show(Kind kind, const Texts& texts, Action openSettings, Action closed = {});
    /// Calls no action.
    void close();

    [[nodiscard]] std::optional<Kind> kind() const { return kind_; }
    [[nodiscard]] bool isShown() const { return !panel_.isNull(); }

    void pressedLink();
    void pressedClose();

    /// The card alone, wired to this banner.
    [[nodiscard]] QWidget* makeCard(Kind kind, const Texts& texts);

    /// Places and shows a newly made panel.
    std::function<void(QWidget* panel)> present;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arm(double seconds);

    Clock& clock_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> card_;
    Timer dismissal_;
    Action onLink_;
    Action onClose_;
    std::optional<Kind> kind_;
    QString lostDevice_;
    bool hovering_ = false;
};

} // namespace zv
