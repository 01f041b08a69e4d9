#pragma once

#include "session/audio/artist_setup.h"
#include "ui/kit/design/view.h"
#include "ui/kit/meters/meter_reading.h"
#include "ui/kit/meters/peak_catcher.h"
#include "ui/screens/texts/l10n.h"

class QStackedLayout;

namespace zv {

/// The first-run audio assistant: five steps over `ArtistSetup`, which owns every rule of moving between them.
/// Built once for a window; each page follows the model in place. The host closes the window when the model ends.
/// Main thread only.
class SetupAssistantView : public View {
public:
    /// Its size, and at most; a smaller window scrolls all but the footer.
    static constexpr QSize size{760, 502};
    static constexpr int footerHeight = 60;

    /// The assistant's own palette.
    struct C {
        static constexpr ZVRGB bg{0x1C1613}, bar{0x181310}, line{0x2E2621}, card{0x241C18}, stroke{0x3A302A},
            control{0x29211D}, pick{0x3A2A20}, copper{0xC8845A}, copperText{0xE7A67C}, text{0xEDE6DC}, dim{0xA39A90},
            quiet{0x8E857B}, warm{0xC9A68C}, ring{0x4A3F38}, ink{0x1C1613}, green{0x5FB24E}, ok{0x7CC46A},
            amber{0xF4CC57}, segOff{0x2F2723}, bigOff{0x2A231F}, bigZone{0x3B322D}, disabled{0x5F5650};
    };

    /// The current stereo input reading, or none.
    using Mic = std::function<std::optional<ZVStereoReading>()>;

    SetupAssistantView(ArtistSetup& setup, L10n strings, Mic mic, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return size; }

    /// Feeds the input level to the model on the input step; the view's timer calls it every 0.125 s.
    void tick();
    /// Whether that timer runs: only while the view is shown.
    [[nodiscard]] bool ticking() const { return ticks_.isActive(); }
    /// The level shown on the talkback page, in dB.
    [[nodiscard]] std::optional<double> talkReading();

    [[nodiscard]] static QString stepName(ArtistSetup::Step step, const L10n& t);
    [[nodiscard]] static QString detail(const ArtistSetup::Interface& device, const L10n& t);
    [[nodiscard]] static QString bufferValue(const ArtistSetup& setup, const L10n& t);
    /// The output pair as the monitoring page and the summary name it.
    [[nodiscard]] static QString pairLabel(const ArtistSetup& setup, int first, const L10n& t);
    [[nodiscard]] static QString outputName(const ArtistSetup& setup, const L10n& t);
    [[nodiscard]] static QString inputName(int first, bool stereo, const L10n& t);
    [[nodiscard]] static QString talkValue(const ArtistSetup& setup, const L10n& t);

    struct SummaryRow {
        ArtistSetup::Step step;
        QString title;
        QString value;
        bool settled = true; ///< False where the step was left unfinished, as a level that was never set.
        bool operator==(const SummaryRow&) const = default;
    };
    [[nodiscard]] static std::vector<SummaryRow> summary(const ArtistSetup& setup, const L10n& t);

    /// (L + 60) / 60 within 0...1; nothing lit without a finite level.
    [[nodiscard]] static double litFraction(std::optional<double> db);
    /// How many of `count` segments `lit` lights.
    [[nodiscard]] static int litSegments(int count, double lit);
    /// The segments of the input step's big meter.
    static constexpr int bigSegments = 44;
    /// The big meter's amber mark, or none without readings.
    [[nodiscard]] static std::optional<int> markIndex(const ArtistSetup& setup);

    struct Verdict {
        UK title;
        QString sub;
        QString icon;
        ZVRGB color;
    };
    [[nodiscard]] static Verdict verdict(const ArtistSetup& setup, const L10n& t);

protected:
    void paint(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] QWidget* stepBar();
    [[nodiscard]] QWidget* warning();
    [[nodiscard]] QWidget* footer();
    [[nodiscard]] QWidget* interfacePage();
    [[nodiscard]] QWidget* monitoringPage();
    [[nodiscard]] QWidget* inputPage();
    [[nodiscard]] QWidget* talkbackPage();
    [[nodiscard]] QWidget* donePage();

    /// What the input step measures; a measurement starts over with another phase or channel, or once its
    /// levels are cleared.
    struct Measuring {
        ArtistSetup::LevelPhase phase;
        int channel;
        bool stereo;
        bool peak;
        bool noise;
    };
    [[nodiscard]] Measuring measuring() const;
    [[nodiscard]] static bool startsOver(const Measuring& before, const Measuring& now);

    [[nodiscard]] bool staticRendering() const { return environment().zvStaticRendering; }
    [[nodiscard]] LiveText text(UK key) const;

    ArtistSetup& setup_;
    L10n t_;
    Mic mic_;
    ZVPeakCatcher micCatch_{0.15};
    ZVPeakCatcher talkCatch_{0.15};
    std::optional<Measuring> measured_; ///< at the last tick on the input step
    Observable<std::optional<double>> talkLevel_;
    Timer ticks_;
};

} // namespace zv
