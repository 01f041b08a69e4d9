#pragma once

// The widgets that report a state rather than edit a value.

#include "ui/kit/design/layout.h"

#include <optional>

namespace zv {

/// The status line at the foot of a card.
class ZVSettingsStatus : public View {
public:
    struct Kind {
        enum class Case { ok, lost, locked, warn, idle };

        static Kind ok(QString text) { return {Case::ok, std::move(text)}; }
        /// The only kind with a button. While `searching` for the lost thing, retrying is not offered.
        static Kind lost(QString text, QString retryTitle, bool searching = false) {
            return {Case::lost, std::move(text), std::move(retryTitle), searching};
        }
        static Kind locked(QString text) { return {Case::locked, std::move(text)}; }
        static Kind warn(QString text) { return {Case::warn, std::move(text)}; }
        static Kind idle(QString text) { return {Case::idle, std::move(text)}; }

        bool operator==(const Kind&) const = default;

        Case which;
        QString text;
        QString retryTitle = {};
        bool searching = false;
    };

    explicit ZVSettingsStatus(const Live<Kind>& kind, Action retry = {}, QWidget* parent = nullptr);

protected:
    void paint(QPainter& painter) override;
};

/// Tells whether a setting that was just changed has taken effect. Without a state it takes no space.
class ZVApplyMark : public View {
public:
    enum class State { applying, applied, failed };

    static constexpr Font font = ZVFont::small;

    /// A failure shows only a triangle; its text is read out.
    ZVApplyMark(const Live<std::optional<State>>& state, const LiveText& text, QWidget* parent = nullptr);
};

/// A label and the value in force, which is brighter while `running`.
class ZVSettingsNow : public View {
public:
    ZVSettingsNow(const LiveText& label, const LiveText& value, const Live<bool>& running, QWidget* parent = nullptr);
};

class ZVSettingsWarnBox : public Panel {
public:
    explicit ZVSettingsWarnBox(const LiveText& text, QWidget* parent = nullptr);
};

/// A round badge with one letter. Decorative.
class ZVSettingsAvatar : public Canvas {
public:
    explicit ZVSettingsAvatar(const LiveText& initial, QWidget* parent = nullptr);

    /// The first character of `name` in upper case, or "?" for a blank name.
    [[nodiscard]] static QString initial(const QString& name);
};

} // namespace zv
