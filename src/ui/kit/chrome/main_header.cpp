#include "ui/kit/chrome/main_header.h"

#include "ui/kit/design/layout.h"

#include <algorithm>

namespace zv {
namespace {

constexpr int kRuleHeight = 30;
constexpr int kLeastSpace = 8;

} // namespace

ZVMainHeader::ZVMainHeader(VantrellProduct product, LiveText brandLabel, Live<ZVHeaderInfo> info, int leading,
                           const Slots& pieces, QWidget* parent)
    : ZVTitleBarView(parent),
      leading_(leading),
      transport_(pieces.transport),
      info_(new ZVHeaderInfoView(std::move(info))),
      spacer_(new QSpacerItem(0, 0)) {
    QBoxLayout* line = row({}, {new ZVBrandHeader(product, std::move(brandLabel), ZVWindowMetrics::logoHeight),
                                verticalRule(kRuleHeight, ZVVantrell::lineStrong), info_});
    line->addSpacerItem(spacer_);
    for (QWidget* piece :
         std::initializer_list<QWidget*>{pieces.timer, pieces.middle, pieces.transport, pieces.link, pieces.tail}) {
        if (piece) line->addWidget(piece, 0, Qt::AlignVCenter);
    }
    line->setSizeConstraint(QLayout::SetNoConstraint);
    setLayout(line);
    setFixedHeight(ZVWindowMetrics::header);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pack(ZVHeaderDensity::roomy);
}

int ZVMainHeader::idealWidth(const ZVHeaderDensity& density) const {
    int total = leading_ + kLeastSpace + density.trailing;
    for (int index = 0; index < layout()->count(); ++index) {
        const QLayoutItem* piece = layout()->itemAt(index);
        if (piece->isEmpty()) continue;
        // With the flexible space there is one gap for each piece.
        total += density.gap;
        if (piece->widget() == transport_)
            total += ZVTransportButtons::widthFor(density.cell);
        else if (piece->widget() == info_)
            total += ZVHeaderInfoView::kSize.width();
        else
            total += piece->sizeHint().width();
    }
    return total;
}

int ZVMainHeader::infoWidth(const ZVHeaderDensity& density) const {
    // The info block gives up to half its width, then the pieces that can be narrower, such as the link's pill, give
    // way, so that the producer's name keeps its first letters; what they cannot give, the info block gives too.
    constexpr int kFull = ZVHeaderInfoView::kSize.width();
    const int lacking = std::max(idealWidth(density) - width(), 0);
    int yielding = 0;
    for (int index = 0; index < layout()->count(); ++index) {
        const QLayoutItem* piece = layout()->itemAt(index);
        if (piece->isEmpty() || !piece->widget() || piece->widget() == info_ || piece->widget() == transport_) continue;
        yielding += std::max(piece->sizeHint().width() - piece->minimumSize().width(), 0);
    }
    const int beyond = std::max(lacking - kFull / 2 - yielding, 0);
    return std::max(kFull - std::min(lacking, kFull / 2) - beyond, 0);
}

QSize ZVMainHeader::sizeHint() const {
    return {idealWidth(environment().zvHeaderDensity.value_or(ZVHeaderDensity::roomy)), ZVWindowMetrics::header};
}

QSize ZVMainHeader::minimumSizeHint() const {
    return {idealWidth(environment().zvHeaderDensity.value_or(ZVHeaderDensity::tightest)), ZVWindowMetrics::header};
}

ZVHeaderDensity ZVMainHeader::fittingDensity() const {
    if (const auto forced = environment().zvHeaderDensity) return *forced;
    for (const ZVHeaderDensity& step : ZVHeaderDensity::steps) {
        if (idealWidth(step) <= width()) return step;
    }
    return ZVHeaderDensity::tightest;
}

void ZVMainHeader::pack(const ZVHeaderDensity& density) {
    // A forced density is shown as it is, even wider than the header.
    const int info = environment().zvHeaderDensity ? ZVHeaderInfoView::kSize.width() : infoWidth(density);
    if (info != info_->width()) {
        info_->setFixedWidth(info);
        layout()->activate();
    }
    if (std::exchange(density_, density) == density) return;
    if (transport_) transport_->setCellSize(density.cell);
    // Qt puts one gap beside a spacer, where a piece has one on either side.
    spacer_->changeSize(kLeastSpace + density.gap, 0, QSizePolicy::MinimumExpanding);
    layout()->setSpacing(density.gap);
    layout()->setContentsMargins(leading_, 0, density.trailing, 0);
    layout()->activate();
}

bool ZVMainHeader::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) pack(fittingDensity());
    return ZVTitleBarView::event(event);
}

void ZVMainHeader::environmentChanged() {
    ZVTitleBarView::environmentChanged();
    pack(fittingDensity());
}

} // namespace zv
