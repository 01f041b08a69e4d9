#pragma once

/// Measures the parts of the main window as it lays them out, in the real font, for a list of session states,
/// three window sizes and both languages, and reports every part whose content needs more room than it gets.

#include "base/language/lang.h"
#include "ui/screens/texts/l10n.h"

#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zv {

class FakeBackend;
class SessionModel;
class ShotClock;

namespace LayoutCheck {

struct Problem {
    ZVLang lang;
    QString state;
    QString part;
    double need;
    double have;
    QSize size;

    /// Such as "1024×640 · ru · слабая · низ: кнопки справа: нужно 431 pt, есть 402 pt".
    [[nodiscard]] QString description() const;
};

/// A named session state over the demo backend. It keeps alive what its model needs.
struct Scenario {
    QString name;
    std::shared_ptr<ShotClock> clock; ///< none for a state without time
    std::shared_ptr<FakeBackend> backend;
    std::shared_ptr<SessionModel> model;
};

/// The producer's name of a run that is given none: long, so that every "{name}" text is tried at its widest.
[[nodiscard]] QString longName(ZVLang lang);
inline constexpr int bigTake = 99;
[[nodiscard]] const std::vector<QSize>& checkedSizes();

/// The 32 states, in their fixed order, for that producer and performer.
[[nodiscard]] std::vector<Scenario> scenarios(const QString& name, const std::optional<QString>& performer = {});

/// Every state at `size`; without a name, with the language's long one.
[[nodiscard]] std::vector<Problem> run(ZVLang lang, const std::optional<QString>& name, QSize size);
/// Every size with `name`, or without one with the long name and then with none.
[[nodiscard]] std::vector<Problem> runAll(ZVLang lang, const std::optional<QString>& name = {});

/// The width that the main header needs for the model, less what its link status can give up.
[[nodiscard]] double headerNeed(SessionModel& model, const L10n& t);

/// What a view asks for on both axes, and its height at `width`. The view is taken and dropped.
[[nodiscard]] QSizeF idealSize(QWidget* view);
[[nodiscard]] double idealHeight(QWidget* view, double width);

[[nodiscard]] inline double innerWidth(QSizeF window) {
    return window.width() - 24;
}
[[nodiscard]] inline double stageWidth(QSizeF window, bool textOpen, double textWidth) {
    return window.width() - 24 - (textOpen ? textWidth + 12 : 0);
}
[[nodiscard]] inline double middleHeight(QSizeF window) {
    return window.height() - 192;
}

} // namespace LayoutCheck
} // namespace zv
