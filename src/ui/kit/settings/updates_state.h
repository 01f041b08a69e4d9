#pragma once

#include "runtime/observation.h"

#include <QString>
#include <QTimeZone>

#include <functional>

namespace zv {

/// What the updates card says about the last check.
struct ZVUpdatesLine {
    enum class Case { checked, available, never, checking, off, failed };

    /// `date` is in seconds since 1970.
    static ZVUpdatesLine checked(double date) { return {.which = Case::checked, .date = date}; }
    /// `automatic` when the host will install it by itself.
    static ZVUpdatesLine available(QString version, bool automatic) {
        return {.which = Case::available, .version = std::move(version), .automatic = automatic};
    }
    static ZVUpdatesLine never() { return {.which = Case::never}; }
    static ZVUpdatesLine checking() { return {.which = Case::checking}; }
    /// The host's updater is not set up.
    static ZVUpdatesLine off() { return {.which = Case::off}; }
    static ZVUpdatesLine failed() { return {.which = Case::failed}; }

    bool operator==(const ZVUpdatesLine&) const = default;

    Case which = Case::never;
    double date = 0;
    QString version = {};
    bool automatic = false;
};

struct ZVUpdatesStrings {
    /// The status text. Whether a check was today is decided in `zone`.
    [[nodiscard]] QString text(const ZVUpdatesLine& line, double now, const QTimeZone& zone) const;

    bool operator==(const ZVUpdatesStrings&) const = default;

    QString title;
    QString channel;
    QString stable;
    QString beta;
    QString hintStable;
    QString hintBeta;
    QString automatically;
    QString check;
    QString install;
    QString note;
    QString checkNow;
    QString checking;
    QString never;
    QString checkedToday;    ///< "{t}" is the time.
    QString checkedOn;       ///< "{d}" is the date and time.
    QString available;       ///< "{v}" is the version.
    QString availableManual; ///< The same, for an update that the user has to install.
    QString off;
    QString failed;
    QString localeID; ///< For dates, such as "ru".
};

/// What the updates card shows, and whom it tells. The host writes the values; the card never does.
struct ZVUpdatesState {
    Observable<bool> beta{false};
    Observable<bool> autoCheck{true};
    Observable<bool> autoInstall{true};
    Observable<ZVUpdatesLine> line;
    Observable<bool> canCheck{true};

    std::function<void(bool)> setBeta = [](bool) {};
    std::function<void(bool)> setAutoCheck = [](bool) {};
    std::function<void(bool)> setAutoInstall = [](bool) {};
    std::function<void()> checkNow = [] {};
};

} // namespace zv
