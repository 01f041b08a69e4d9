#pragma once

#include "ui/kit/design/view.h"

#include <QStringList>

#include <optional>

namespace zv {

/// The two status lines of the main header.
struct ZVHeaderInfo {
    enum class Level { normal, warning, error };

    QString line1 = {};
    QString line2 = {};
    Level level = Level::normal;
    std::optional<QString> help = {};   ///< Replaces the two lines as tooltip and accessible name.
    std::optional<QString> button = {}; ///< Shown in place of `line2`; it runs `zvHeaderAction`.

    bool operator==(const ZVHeaderInfo&) const = default;

    static const ZVHeaderInfo empty;
};

inline const ZVHeaderInfo ZVHeaderInfo::empty{};

namespace ZVHeaderInfoRules {
/// The first candidate that is present. Its place in this list decides its level, whatever it carried.
[[nodiscard]] ZVHeaderInfo resolve(const std::optional<ZVHeaderInfo>& serverDown,
                                   const std::optional<ZVHeaderInfo>& warning,
                                   const std::optional<ZVHeaderInfo>& videoPaused, const ZVHeaderInfo& normal);
/// Breaks a sentence at its first " — ".
[[nodiscard]] ZVHeaderInfo twoLines(const QString& text);
/// The parts that are not empty, with " · " between them.
[[nodiscard]] QString join(const QStringList& parts);
} // namespace ZVHeaderInfoRules

/// Shows a `ZVHeaderInfo` in a block of fixed size, so a new status never moves the header's other pieces.
class ZVHeaderInfoView : public View {
    Q_OBJECT

public:
    static constexpr QSize kSize{300, 38};

    explicit ZVHeaderInfoView(Live<ZVHeaderInfo> info, QWidget* parent = nullptr);

    [[nodiscard]] Accessibility accessibility() override;

private:
    Observable<ZVHeaderInfo> info_;
};

} // namespace zv
