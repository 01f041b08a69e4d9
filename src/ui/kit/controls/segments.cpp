#include "ui/kit/controls/segments.h"

#include "ui/kit/design/button.h"

#include <algorithm>

namespace zv {
namespace {

struct SegmentLook {
    Plate track;
    int height;
    double radius;
    ZVRGB selectedInk;
    bool adapts; ///< Honours the minimum hit size, and gives way in a narrow place.
};

constexpr SegmentLook kBasicStyle{{ZVRadius::segment, ZVColor::field}, 30, ZVRadius::segmentItem, ZVColor::text, true};
constexpr SegmentLook kMixerStyle{{10, ZVVantrell::card}, 28, 8, ZVVantrell::onSelection, false};
constexpr int kTitlePadding = 14;

class Segment : public Button {
public:
    Segment(const SegmentLook& style, LiveText title, Action choose)
        : Button(std::move(choose)), style_(style), title_(std::move(title)) {
        if (style.adapts) setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        followName(title_);
        follow(title_);
    }

    QSize sizeHint() const override {
        return {ZVFont::body.width(title_()) + 2 * kTitlePadding,
                std::max(style_.height, style_.adapts ? environment().zvMinHit : 0)};
    }

    QSize minimumSizeHint() const override { return sizeHint().boundedTo({3 * kTitlePadding, QWIDGETSIZE_MAX}); }

protected:
    Shape focusShape() const override {
        return {centeredRect(bounds().center(), QSizeF(width(), style_.height)), style_.radius};
    }

    void paint(QPainter& painter) override {
        if (isSelected()) fillShape(painter, focusShape(), ZVColor::selection);
        paintText(painter, bounds().adjusted(kTitlePadding, 0, -kTitlePadding, 0), title_(), ZVFont::body,
                  isSelected() ? style_.selectedInk : ZVColor::textDim);
    }

private:
    const SegmentLook& style_;
    LiveText title_;
};

} // namespace

SegmentRow::SegmentRow(Look look, QWidget* parent)
    : Panel((look == Look::basic ? kBasicStyle : kMixerStyle).track, row({.spacing = 2, .padding = pad(3)}), parent),
      look_(look) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SegmentRow::addSegment(LiveText title, Live<bool> selected, Action choose) {
    auto* segment = new Segment(look_ == Look::basic ? kBasicStyle : kMixerStyle, std::move(title), std::move(choose));
    segment->setSelected(std::move(selected));
    layout()->addWidget(segment);
}

} // namespace zv
