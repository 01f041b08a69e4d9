#pragma once

#include "base/language/lang.h"
#include "base/status/link_grade.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace zv {

/// Whose end of the link is the weaker one.
enum class ZVLinkBlame { mine, peer };

/// Each side grades its own end and tells the other. This keeps the peer's last report and derives the
/// grade that both should see.
class ZVLinkVerdict {
public:
    static constexpr double staleSeconds = 12;
    static constexpr double resendSeconds = 4;

    void peerSaid(std::optional<ZVLinkGrade> grade, double now);
    void peerGone() { *this = {}; }

    [[nodiscard]] std::optional<ZVLinkGrade> peer() const { return peer_; }
    [[nodiscard]] std::optional<ZVLinkGrade> peerFresh(double now) const;

    /// The worse of the own grade and the peer's fresh one.
    [[nodiscard]] std::optional<ZVLinkGrade> shown(std::optional<ZVLinkGrade> own, double now) const;
    [[nodiscard]] std::optional<ZVLinkBlame> blame(std::optional<ZVLinkGrade> own, double now) const;

    /// A grade as the "grade" message carries it; -1 for none.
    [[nodiscard]] static int wire(std::optional<ZVLinkGrade> grade);
    [[nodiscard]] static std::optional<ZVLinkGrade> parse(std::int64_t code);

    [[nodiscard]] static std::optional<QString> blameText(std::optional<ZVLinkBlame> blame, const QString& peer,
                                                          ZVLang lang);
    [[nodiscard]] static std::optional<QString> tooltip(std::optional<ZVLinkBlame> blame, const QString& peer,
                                                        const ZVLinkMeasure& measure, ZVLang lang);

    bool operator==(const ZVLinkVerdict&) const = default;

private:
    std::optional<ZVLinkGrade> peer_;
    double peerAt_ = -std::numeric_limits<double>::infinity();
};

/// Decides when the own grade goes to the peer: on every change, and again before the peer finds it stale.
class ZVLinkVerdictSend {
public:
    /// The code to send now, which then counts as sent.
    [[nodiscard]] std::optional<int> due(std::optional<ZVLinkGrade> grade, double now);
    void reset() { *this = {}; }

    bool operator==(const ZVLinkVerdictSend&) const = default;

private:
    std::optional<int> last_;
    double at_ = -std::numeric_limits<double>::infinity();
};

} // namespace zv
