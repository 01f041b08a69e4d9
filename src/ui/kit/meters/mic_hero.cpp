#include "ui/kit/meters/mic_hero.h"

#include "ui/kit/design/layout.h"
#include "ui/kit/design/mic_glyph.h"
#include "ui/kit/meters/meter_math.h"

namespace zv {
namespace {

constexpr QSizeF kGlyphSize(32, 32);
constexpr double kGlyphLine = 1.8;
constexpr double kBadgeSize = 22;
constexpr double kClosedBorder = 2;
constexpr double kTopDegrees = -90;

struct Look {
    Plate disc;
    ZVRGB glyph;
    bool slashed;
};

constexpr Look kOpen{{kCapsule, ZVVantrell::copper}, ZVVantrell::onCopper, false};
constexpr Look kQuiet{{kCapsule, ZVVantrell::card, ZVVantrell::selection, kClosedBorder}, ZVVantrell::copper, false};
constexpr Look kMuted{
    {kCapsule, ZVVantrell::amber.opacity(0.14), ZVVantrell::amber, kClosedBorder}, ZVVantrell::amber, true};

class MicDisc : public HoldButton {
public:
    explicit MicDisc(const ZVMicHero::Options& options) : options_(options) {
        setFixedSize(ZVMicRing::button, ZVMicRing::button);
        followName(options.label);
        follow(options.muted, options.quietWhenClosed, options.latched);
        connect(this, &HoldButton::pressed, [press = options.onPress] { callHost(press); });
        connect(this, &HoldButton::released, [release = options.onRelease] { callHost(release); });
    }

private:
    [[nodiscard]] Shape hitShape() const override { return {bounds(), kCapsule}; }
    [[nodiscard]] Shape focusShape() const override { return hitShape(); }

    void paint(QPainter& painter) override {
        const Look& closed = options_.quietWhenClosed() ? kQuiet : kMuted;
        const Look& look = options_.muted() ? closed : kOpen;
        paintPlate(painter, bounds(), look.disc);
        const QRectF glyphBox = centeredRect(bounds().center(), kGlyphSize);
        strokeLine(painter, ZVMicGlyph{look.slashed}.path(glyphBox), look.glyph, kGlyphLine);
        if (options_.latched()) paintLatchBadge(painter, QRectF(width() - kBadgeSize, 0, kBadgeSize, kBadgeSize));
    }

    ZVMicHero::Options options_;
};

QWidget* holdArc(const Live<double>& progress) {
    auto* arc = new Canvas({ZVMicRing::box, ZVMicRing::box}, [progress](QPainter& painter, const QRectF& box) {
        const double turn = meter_math::unit(progress());
        if (turn == 0) return;
        const QPainterPath path = arcPath(box.center(), ZVMicRing::holdRadius, kTopDegrees, kTopDegrees + 360 * turn);
        strokeLine(painter, path, ZVVantrell::amber, ZVMicRing::holdWidth);
    });
    arc->setAttribute(Qt::WA_TransparentForMouseEvents);
    arc->follow(progress);
    return arc;
}

} // namespace

ZVMicHero::ZVMicHero(ZVMeterSource* source, Options options, QWidget* parent)
    : View(parent), ring_(new ZVMicRingLayerView(source)), button_(new MicDisc(options)) {
    setFixedSize(ZVMicRing::box, ZVMicRing::box);
    setLayout(layers({ring_, holdArc(options.holdProgress), button_}));
    observe(ring_, [ring = ring_, muted = options.muted] { ring->setMuted(muted()); });
}

} // namespace zv
