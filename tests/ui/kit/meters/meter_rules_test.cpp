#include "support/qt/spin.h"
#include "ui/kit/meters/meter_art.h"
#include "ui/kit/meters/meter_ballistics.h"
#include "ui/kit/meters/meter_geometry.h"
#include "ui/kit/meters/meter_text.h"
#include "ui/kit/meters/segment_meter.h"
#include "ui/kit/meters/zone_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

TEST(MeterScale, InterpolatesBetweenItsPointsAndStopsAtItsEnds) {
    const std::pair<double, double> bridge[] = {{-70, 0}, {-54, 0.1}, {-12, 0.62}, {3, 1}, {NAN, 0}};
    for (const auto& [db, fraction] : bridge) EXPECT_DOUBLE_EQ(ZVMeterScale::bridge().fraction(db), fraction) << db;
    EXPECT_DOUBLE_EQ(ZVMeterScale::vertical().fraction(-18), 0.6);
    EXPECT_DOUBLE_EQ(ZVMeterScale({{0, 1}, {-10, 0}}, {}).fraction(-5), 0.5);
    EXPECT_EQ(ZVMeterScale({}, {}).fraction(-5), 0);
    EXPECT_NEAR(ZVMeterGradient::locations(ZVMeterScale::bridge(), ZVMeterZones::classic)[3], 0.83, 1e-9);
}

TEST(MeterZones, GiveALevelOnAnEdgeTheUpperZoneAndNotANumberGreen) {
    const std::pair<double, ZVRGB> levels[] = {
        {-120, ZVMeterZones::green},    {-12.001, ZVMeterZones::green},   {-12, ZVMeterZones::yellow},
        {-3.001, ZVMeterZones::yellow}, {-3, ZVMeterZones::red},          {6, ZVMeterZones::red},
        {NAN, ZVMeterZones::green},     {-INFINITY, ZVMeterZones::green}, {INFINITY, ZVMeterZones::red}};
    for (const auto& [db, color] : levels) EXPECT_EQ(ZVMeterZones::classic.color(db), color) << db;
    EXPECT_EQ((ZVMeterZones{0, -10}).color(-5), ZVMeterZones::green) << "thresholds are taken as they are given";
}

TEST(MeterBallistics, RisesAtOnceAndNeverFallsOnBadTime) {
    const struct {
        double current, target, dt, shown;
    } cases[] = {
        {-10, -40, 0.1, -11.25}, {-10, -40, -1, -10}, {-10, -40, NAN, -10}, {-10, -11, 5, -11},
        {-40, -10, 0, -10},      {NAN, -30, 1, -30},  {-119, NAN, 1, -120},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVMeterBallistics::logic.step(c.current, c.target, c.dt), c.shown);
    EXPECT_EQ(ZVMeterBallistics(-1, -1).step(-10, -40, 5), -10);
}

TEST(MeterText, WritesTrueMinusSignsAndSilenceAsInfinity) {
    const std::pair<double, const char*> peaks[] = {
        {-12.34, "−12.3"}, {3, "0.0"}, {NAN, "−∞"}, {-130, "−∞"}, {-119.96, "−120.0"}};
    for (const auto& [peak, text] : peaks) EXPECT_EQ(ZVMeterText::number(ZVMeterReading(peak)), text);
    EXPECT_EQ(ZVMeterTicksText::label(0), "0");
    EXPECT_EQ(ZVMeterTicksText::label(-2.5), "−2");
}

TEST(MeterGeometry, CoversTheUnlitPartAndKeepsTheTickInside) {
    using ZVMeterGeometry::Parts;
    const auto across = [](const ZVMeterReading& reading) {
        return ZVMeterGeometry::horizontal({200, 12}, reading, ZVMeterScale::bridge());
    };
    const auto upright = [](const ZVMeterReading& reading) {
        return ZVMeterGeometry::vertical({10, 0, 8, 100}, reading, ZVMeterScale::vertical());
    };
    EXPECT_EQ(across(ZVMeterReading(-12, {}, -6)), (Parts{QRectF(124, 0, 76, 12), QRectF(154, 0, 2, 12)}));
    EXPECT_EQ(across(ZVMeterReading(0)), (Parts{{}, QRectF(198, 0, 2, 12)}));
    EXPECT_EQ(across(ZVMeterReading::silent), (Parts{QRectF(0, 0, 200, 12), {}}));
    EXPECT_EQ(upright(ZVMeterReading(-12, {}, -6)), (Parts{QRectF(10, 0, 8, 28), QRectF(10, 12, 8, 2)}));
    EXPECT_EQ(upright(ZVMeterReading(-59.9)).tick, QRectF(10, 98, 8, 2));
    EXPECT_EQ(ZVMeterGeometry::horizontal({0, 12}, ZVMeterReading(0), ZVMeterScale::bridge()), Parts());
    EXPECT_TRUE(ZVMeterArt::image({200, 12}, 0, [](QPainter&) {}).isNull());
}

TEST(ZoneLayout, PlacesTheRunnerWithinItsZone) {
    const struct {
        double db, left;
        ZVZone zone;
    } cases[] = {
        {NAN, 0, ZVZone::quiet},  {-70, 0, ZVZone::quiet},  {-40, 57, ZVZone::good},
        {-25, 113, ZVZone::good}, {-10, 168, ZVZone::good}, {6, 203, ZVZone::loud},
    };
    for (const auto& c : cases) {
        const ZVZoneLayout::Geometry geometry = ZVZoneLayout{-40, -10}.geometry(206, c.db);
        EXPECT_EQ(geometry.runner, QRectF(c.left, 0, 3, 16)) << c.db;
        EXPECT_EQ(geometry.lit, c.zone) << c.db;
    }
}

QString lettersOf(const SegmentColors& colors) {
    QString letters;
    for (const auto& color : colors) {
        letters += !color ? '.' : color == ZVMeterZones::green ? 'g' : color == ZVMeterZones::yellow ? 'y' : 'r';
    }
    return letters;
}

TEST(SegmentColors, LightARunAndOneHeldSegment) {
    const struct {
        ZVMeterReading reading;
        int segments;
        bool silent;
        const char* letters;
    } cases[] = {
        {ZVMeterReading(-1), 24, false, "ggggggggggggggggggyyyyrr"},
        {ZVMeterReading(-1.0001), 24, false, "ggggggggggggggggggyyyyr."},
        {ZVMeterReading(-36, {}, -6), 8, false, "gg....y."},
        {ZVMeterReading(NAN, {}, -24), 8, false, "...g...."},
        {ZVMeterReading(0), 4, true, "...."},
        {ZVMeterReading(-24), 0, false, "r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lettersOf(ZVSegmentMeter::colors(c.reading, c.segments, c.silent)), c.letters);
}

} // namespace
} // namespace zv
