#include "support/qt/spin.h"
#include "ui/kit/design/brand.h"
#include "ui/kit/design/brand_art.h"
#include "ui/kit/design/click_counter.h"
#include "ui/kit/design/control_laws.h"
#include "ui/kit/design/scribble.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

TEST(ZVRGB, DropsTheTopByteAndFindsTheHue) {
    EXPECT_EQ(ZVRGB(0xFFE5484D, 0.5), ZVPalette::red.opacity(0.9).opacity(0.5));
    const std::pair<std::uint32_t, double> hues[] = {
        {0x808080, 0}, {0xFF0000, 0}, {0x00FF00, 120}, {0x0000FF, 240}, {0xFF00FF, 300}};
    for (const auto& [hex, hue] : hues) EXPECT_DOUBLE_EQ(ZVRGB(hex).hue(), hue) << std::hex << hex;
}

TEST(FaderLaw, MapsLevelsToTravelAndBack) {
    const std::pair<double, double> positions[] = {{0, 0.862}, {-3, 0.7975}, {3, 0.931}, {-75, 0.0415},
                                                   {-90, 0},   {10, 1},      {NAN, 0}};
    for (const auto& [db, at] : positions) EXPECT_NEAR(ZVFaderLaw::position(db), at, 1e-9) << db;
    const std::pair<double, double> levels[] = {{0.5, -19.636}, {0.083, -60}, {0.0041, -88.518},
                                                {0.004, -120},  {2, 6},       {NAN, -120}};
    for (const auto& [at, db] : levels) EXPECT_NEAR(ZVFaderLaw::db(at), db, 1e-3) << at;

    EXPECT_EQ(ZVFaderLaw::db(ZVFaderLaw::position(0)), 0);
    EXPECT_NEAR(ZVFaderLaw::stepped(-120, 1), -86.386, 1e-3);
    EXPECT_EQ(ZVFaderLaw::stepped(-89, -1), -120);
}

TEST(DBText, WritesLevelsInTheLocale) {
    const std::pair<double, const char*> cases[] = {{-6, "−6.0"},   {-0.04, "0.0"}, {2, "+2.0"}, {-0.05, "0.1"},
                                                    {0.25, "+0.2"}, {-90, "−∞"},    {NAN, "−∞"}};
    for (const auto& [db, text] : cases) EXPECT_EQ(ZVDBText::value(db, QLocale::English).toStdString(), text);
    EXPECT_EQ(ZVDBText::withUnit(-6, "дБ", QLocale::Russian).toStdString(), "−6,0\u00A0дБ");
}

TEST(DBText, ReadsWhatPeopleType) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"−6,0 dB", -6}, {"  -12.5дБ ", -12.5}, {"+3", 3},    {"12", 6},   {"-95", -120}, {"−∞", -120},
        {"∞", -120},     {"-inf", -120},        {"-INF", {}}, {"inf", {}}, {"nan", {}},   {"", {}},
        {"+-3", {}},     {"1 2", {}},           {"1e999", {}}};
    for (const auto& [text, db] : cases) EXPECT_EQ(ZVDBText::parse(text), db) << text;
}

TEST(KnobLaws, NameTheirPositions) {
    EXPECT_EQ(QStringList({ZVPan::text(-100), ZVPan::text(-1), ZVPan::text(0), ZVPan::text(100)}).join(' '),
              "L64 L1 C R63");
    EXPECT_EQ(ZVDial::percent(0.005), "1\u00A0%");
    EXPECT_EQ(ZVDial::percent(NAN), "0\u00A0%");
}

TEST(LedLaws, LightFromHalfASegmentBelowTheTop) {
    EXPECT_EQ(ZVSegments::litCount(24, -47), 1);
    EXPECT_EQ(ZVSegments::litCount(24, -1.5), 23);
    EXPECT_EQ(ZVSegments::holdIndex(24, 0), 23);
    EXPECT_EQ(ZVSegments::holdIndex(24, NAN), std::nullopt);
    EXPECT_TRUE(ZVMicRing::lit(0, -47.3, false));
    EXPECT_FALSE(ZVMicRing::lit(0, 0, true));
    EXPECT_EQ(ZVMicRing::color(26), ZVMeterZones::green);
    EXPECT_EQ(ZVMicRing::color(32), ZVMeterZones::yellow);
    EXPECT_EQ(ZVMicRing::color(33), ZVMeterZones::red);
}

TEST(ClickCounter, PairsClicksUpToItsIntervalExactly) {
    ZVClickCounter clicks;
    // Pointer events carry the window system's clock, which wraps after 2^32 ms: a click dated before the
    // pending one never completes it.
    const std::pair<double, bool> series[] = {{10.0, false}, {10.4, true},       {10.5, false}, {10.91, false},
                                              {11.0, true},  {4294967.0, false}, {0.1, false},  {0.3, true}};
    for (const auto& [at, isDouble] : series) EXPECT_EQ(clicks.click(at), isDouble) << at;
}

TEST(Scribble, DropsLettersInAFixedOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"sora-vin delmar",
         "SoraVinDelmar SoraVinDelmr SoraVinDlmr SoraVinDlm SoraVinDl SoraVinD SoraVnD SoraVD SraVD SrVD SVD SV S"},
        {"DeVarno", "DeVarno DeVrno DVrno DVrn DVr DV D"},
        {"ße\u0301t 2!", "ße\u0301t2! ße\u0301t2 ßt2 ß2 ß"},
        {"🎤🎸", "🎤🎸 🎤"},
        {"--", ""},
    };
    for (const auto& [name, expected] : cases) {
        QStringList tried;
        static_cast<void>(ZVScribble::shorten(name, [&](const QString& candidate) {
            tried << candidate;
            return false;
        }));
        EXPECT_EQ(tried.mid(1).join(' ').toStdString(), expected);
    }
}

TEST(Scribble, UsesTwoLinesAndATooltipOnlyWhenNeeded) {
    const QString name = "Tavi del Morro";
    const double room = ZVScribble::width("Tavi del");
    EXPECT_EQ(ZVScribble::fit("  Ann 👩‍🎤  #1 ", 500), "Ann #1");
    EXPECT_EQ(ZVScribble::lines(name, room, 2), QStringList({"Tavi del", "Morro"}));
    EXPECT_EQ(ZVScribble::tooltip(name, room, 2), std::nullopt);
    EXPECT_EQ(ZVScribble::tooltip(name, room, 1), name);
    EXPECT_EQ(ZVScribble::rows(ZVScribbleStyle::twoWhenWhole, {"Al", name}, room), 2);
    EXPECT_EQ(ZVScribble::rows(ZVScribbleStyle::twoWhenWhole, {"Al", name}, room - 1), 1);
}

TEST(Brand, ArtStaysInItsPlaceInTheLockUp) {
    const struct {
        std::span<const double> ops;
        QRectF place;
        int subpaths;
    } cases[] = {
        {brand_art::kMark, {QPointF(4, 4), QPointF(124.99, 95.2)}, 2},
        {brand_art::kMakerWord, {QPointF(207.79, 24.76), QPointF(871.95, 74.44)}, 12},
        {brand_art::kStudioWord, {QPointF(963.15, 24.76), QPointF(1417.30, 74.44)}, 8},
        {brand_art::kArtistWord, {QPointF(963.15, 24.76), QPointF(1401.76, 74.44)}, 8},
    };
    for (const auto& c : cases) {
        const QPainterPath path = VantrellGlyph{c.ops, {1, 1}}.path({0, 0, 1, 1});
        EXPECT_TRUE(c.place.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.controlPointRect())) << c.place.right();
        EXPECT_EQ(path.toSubpathPolygons().size(), c.subpaths);
    }
}

} // namespace
} // namespace zv
