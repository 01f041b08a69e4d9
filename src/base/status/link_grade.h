#pragma once

#include "base/language/lang.h"

#include <QString>

#include <array>
#include <optional>

namespace zv {

/// The quality of a link. A worse grade compares as smaller.
enum class ZVLinkGrade { poor = 0, fair = 1, good = 2 };

inline constexpr std::array kAllLinkGrades{ZVLinkGrade::poor, ZVLinkGrade::fair, ZVLinkGrade::good};

/// "Poor", "Fair" or "Good", in every language.
[[nodiscard]] QString word(ZVLinkGrade grade);

/// A round-trip time or loss as the grading sees it: absent when it is negative or not a number.
[[nodiscard]] std::optional<double> measured(std::optional<double> value);

/// One measurement of the link.
struct ZVLinkMeasure {
    std::optional<double> rttMs;
    std::optional<double> lossPct;
    bool coreWeak = false; ///< the audio link had a round-trip time and has lost it

    /// The figures for a tooltip; none when there are none.
    [[nodiscard]] std::optional<QString> tooltipText(ZVLang lang) const;
    [[nodiscard]] std::optional<QString> tooltip() const { return tooltipText(ZVLang::en); }

    bool operator==(const ZVLinkMeasure&) const = default;
};

namespace ZVLinkGradeRules {

inline constexpr double poorRttMs = 250;
inline constexpr double poorLossPct = 5;
inline constexpr double fairRttMs = 120;
inline constexpr double fairLossPct = 1;
inline constexpr double recoverFactor = 0.8; ///< on the thresholds of a grade that is already shown
inline constexpr double holdSeconds = 3;     ///< before a worse grade shows, and between two changes
inline constexpr double upHoldSeconds = 10;  ///< before a better grade shows
inline constexpr double smoothSeconds = 8;
inline constexpr double longWeakSeconds = 15; ///< a core link weak for this long is poor

/// The grade of one measure. Leaving the `shown` grade upward takes a clearly better measure.
[[nodiscard]] ZVLinkGrade raw(const ZVLinkMeasure& measure, std::optional<ZVLinkGrade> shown = {});

} // namespace ZVLinkGradeRules
} // namespace zv
