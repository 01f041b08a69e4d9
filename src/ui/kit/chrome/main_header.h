#pragma once

#include "ui/kit/chrome/header_info.h"
#include "ui/kit/chrome/title_bar.h"
#include "ui/kit/chrome/transport_buttons.h"
#include "ui/kit/design/brand.h"

class QSpacerItem;

namespace zv {

/// The fixed dimensions of the main window, in points.
namespace ZVWindowMetrics {
inline constexpr int header = 52;
inline constexpr int logoInset = 18;
inline constexpr int logoHeight = 18;
inline constexpr int headerTrailing = 18;
inline constexpr int inset = 12;
inline constexpr int stageRadius = 12;
inline constexpr int stageInset = 16;
inline constexpr int drawerInset = 12;
inline constexpr int drawerWidth = 360;
inline constexpr int bottom = 128;
inline constexpr int bottomPad = 20;
inline constexpr int bottomGap = 28;

/// The width of each of the two columns beside the microphone button in the bottom bar.
[[nodiscard]] constexpr double sideColumn(double windowWidth, double mic) {
    const double column = (windowWidth - 2 * bottomPad - mic - 2 * bottomGap) / 2;
    return column > 0 ? column : 0;
}
} // namespace ZVWindowMetrics

/// The band along the top of the main window. It shows the roomiest of five densities that fits its
/// width, or the one that `zvHeaderDensity` forces. Narrower than the tightest row, as a small screen at a large
/// scale leaves it, the info block gives up what the row lacks, to half its width, and cuts its lines; the pieces that
/// can be narrower give up the rest, and what they cannot, the info block gives too, so that no piece lies over
/// another.
class ZVMainHeader : public ZVTitleBarView {
    Q_OBJECT

public:
    /// The host's views, from left to right. One that is null or hidden takes no room and no gap.
    struct Slots {
        QWidget* timer = nullptr;
        QWidget* middle = nullptr;
        ZVTransportButtons* transport = nullptr;
        QWidget* link = nullptr;
        QWidget* tail = nullptr;
    };

    ZVMainHeader(VantrellProduct product, LiveText brandLabel, Live<ZVHeaderInfo> info, int leading,
                 const Slots& pieces, QWidget* parent = nullptr);

    [[nodiscard]] const ZVHeaderDensity& density() const { return density_; }
    /// The width that the row needs at `density`.
    [[nodiscard]] int idealWidth(const ZVHeaderDensity& density) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void environmentChanged() override;

private:
    [[nodiscard]] ZVHeaderDensity fittingDensity() const;
    void pack(const ZVHeaderDensity& density);

    /// The info block's width when the row at `density` is to fill the header's width.
    [[nodiscard]] int infoWidth(const ZVHeaderDensity& density) const;

    int leading_;
    ZVTransportButtons* transport_;
    QWidget* info_;
    QSpacerItem* spacer_;
    ZVHeaderDensity density_{};
};

} // namespace zv
