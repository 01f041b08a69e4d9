#include "ui/screens/entry/setup_assistant_view.h"

#include "base/audio/audio_setup.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/paint.h"
#include "ui/kit/design/symbols.h"
#include "ui/screens/entry/setup_controls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

using Step = ArtistSetup::Step;
using setup::C;
const QString kDash = QStringLiteral("—");
const QString kDot = QStringLiteral(" · ");

QString transportLabel(ZVAudioTransport transport) {
    switch (transport) {
    case ZVAudioTransport::usb: return "USB";
    case ZVAudioTransport::thunderbolt: return "Thunderbolt";
    case ZVAudioTransport::firewire: return "FireWire";
    case ZVAudioTransport::pci: return "PCIe";
    case ZVAudioTransport::bluetooth: return "Bluetooth";
    case ZVAudioTransport::aggregate: return "Aggregate";
    default: return {};
    }
}

} // namespace

SetupAssistantView::SetupAssistantView(ArtistSetup& setup, L10n strings, Mic mic, QWidget* parent)
    : View(parent), setup_(setup), t_(std::move(strings)), mic_(std::move(mic)) {
    setMaximumSize(size);
    auto* pages = new QStackedLayout;
    for (QWidget* page : {interfacePage(), monitoringPage(), inputPage(), talkbackPage(), donePage()}) {
        pages->addWidget(page);
    }
    auto* middle = column({.spacing = 16, .padding = {64, 26, 64, 0}}, {warning(), grow(pages)});
    // A window smaller than the assistant, on a screen lower or narrower than it, scrolls what lies above the footer,
    // whose buttons stay in view. Where the window has the assistant's size, nothing scrolls.
    auto* steps = box(column({}, {stepBar(), grow(middle)}));
    steps->setMinimumHeight(size.height() - footerHeight);
    QScrollArea* scroller = scrolling(steps);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLayout(column({}, {grow(scroller), footer()}));
    observe(this, [this, pages] { pages->setCurrentIndex(int(setup_.step())); });
}

void SetupAssistantView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    ticks_ = systemClock().every(0.125, [this] { tick(); });
}

void SetupAssistantView::hideEvent(QHideEvent* event) {
    View::hideEvent(event);
    ticks_.cancel();
}

void SetupAssistantView::paint(QPainter& painter) {
    painter.fillRect(bounds(), QColor(C::bg));
}

LiveText SetupAssistantView::text(UK key) const {
    return [this, key] { return t_(key); };
}

// ---- The frame

QString SetupAssistantView::stepName(Step step, const L10n& t) {
    constexpr UK names[] = {UK::su_s_interface, UK::su_s_monitoring, UK::su_s_input, UK::su_s_talkback, UK::su_s_done};
    return t(names[std::size_t(step)]);
}

QWidget* SetupAssistantView::stepBar() {
    std::vector<LayoutItem> items{stretch()};
    for (const Step step : ArtistSetup::allSteps) {
        const int number = int(step) + 1;
        const auto current = [this, step] { return setup_.step() == step; };
        const auto completed = [this, step] { return setup_.completed(step); };
        auto* badge = new Canvas({20, 20}, [current, completed, number](QPainter& painter, const QRectF& bounds) {
            painter.setPen(Qt::NoPen);
            if (current()) {
                painter.setBrush(QColor(C::copper));
                painter.drawEllipse(bounds);
                painter.setPen(QColor(C::ink));
                painter.setFont(Font{11, QFont::Bold});
                painter.drawText(bounds, Qt::AlignCenter, QString::number(number));
            } else if (completed()) {
                painter.setBrush(QColor(C::pick));
                painter.drawEllipse(bounds);
                paintSymbol(painter, bounds, "checkmark", 9, QColor(C::copperText));
            } else {
                painter.setPen(QPen(QColor(C::ring), 1));
                painter.drawEllipse(bounds.adjusted(1.5, 1.5, -1.5, -1.5));
                painter.setPen(QColor(C::quiet));
                painter.setFont(Font{11});
                painter.drawText(bounds, Qt::AlignCenter, QString::number(number));
            }
        });
        badge->follow(current, completed);
        badge->setAccessibility({.hidden = true});
        auto* name = new Label([this, step] { return stepName(step, t_); }, {12},
                               [current, completed] {
                                   return current() ? C::copperText : completed() ? C::warm : C::quiet;
                               });
        name->fixed();
        observe(name, [name, current] { name->setTextFont({12, current() ? QFont::DemiBold : QFont::Normal}); });
        items.push_back(row({.spacing = 8}, {badge, name}));
        if (step != Step::done) items.push_back(space(28));
    }
    items.push_back(stretch());
    return zv::box(row({.padding = {0, 18, 0, 0}}, items));
}

QWidget* SetupAssistantView::warning() {
    constexpr Font kWords{13};
    constexpr int kDot = 7;
    auto* words = new WrappingText(
        [this] { return t_(setup_.issue() == ArtistSetup::Issue::recording ? UK::su_locked : UK::su_no_devices); },
        kWords, C::amber);
    // The dot stands on the first line's baseline.
    const int dotTop = qRound(QFontMetricsF(kWords.qfont()).ascent()) - kDot;
    auto* dot = box(column({.padding = {0, std::max(dotTop, 0), 0, 0}}, {setup::dot(C::amber, kDot)}));
    auto* line = new Panel(Plate{10, ZVRGB(C::amber.hex, 0.1), ZVRGB(C::amber.hex, 0.45)},
                           row({.spacing = 10, .padding = pad(14, 9)}, {aligned(dot, Qt::AlignTop), grow(words)}));
    line->followName([words] { return words->text(); });
    return shownWhen([this] { return setup_.issue().has_value(); }, line);
}

QWidget* SetupAssistantView::footer() {
    auto* skip = shownWhen([this] { return setup_.canSkip(); },
                           setup::textButton(text(UK::su_skip), {13}, C::dim, [this] { setup_.skip(); }, 4));
    auto* back = enabledWhen([this] { return setup_.canGoBack(); },
                             new setup::SecondaryButton(text(UK::su_back), [this] { setup_.back(); }));
    auto* primary = enabledWhen(
        [this] { return setup_.step() == Step::done || setup_.canContinue(); },
        new setup::PrimaryButton([this] { return t_(setup_.step() == Step::done ? UK::su_done : UK::su_continue); },
                                 [this] {
                                     if (setup_.step() == Step::done) {
                                         setup_.finish();
                                     } else {
                                         setup_.next();
                                     }
                                 }));
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        QObject::connect(shortcut, &QShortcut::activated, primary, [primary] { primary->click(); });
    }
    auto* bar =
        new Panel(Plate{0, C::bar},
                  column({}, {horizontalRule(C::line),
                              grow(row({.spacing = 10, .padding = pad(20, 0)}, {skip, stretch(), back, primary}))}));
    bar->setFixedHeight(footerHeight);
    return bar;
}

SetupAssistantView::Measuring SetupAssistantView::measuring() const {
    return {setup_.phase(), setup_.inputChannel(), setup_.inputStereo(), setup_.peakDB().has_value(),
            setup_.noiseDB().has_value()};
}

bool SetupAssistantView::startsOver(const Measuring& before, const Measuring& now) {
    return now.phase != before.phase || now.channel != before.channel || now.stereo != before.stereo ||
           (before.peak && !now.peak) || (before.noise && !now.noise);
}

void SetupAssistantView::tick() {
    if (setup_.step() != Step::input || staticRendering()) {
        measured_.reset();
        return;
    }
    // The catcher still holds what it caught before the measurement started over: the playing just before
    // Continue is no noise of the quiet room, and one channel's level is not the next one's.
    if (!measured_ || startsOver(*measured_, measuring())) micCatch_.stop();
    const std::optional<ZVStereoReading> reading = micCatch_.read(mic_);
    const std::optional<double> level =
        reading ? std::optional(std::max(reading->left.peakDB, reading->right.peakDB)) : std::nullopt;
    setup_.level(level, systemClock().uptime());
    measured_ = measuring();
}

std::optional<double> SetupAssistantView::talkReading() {
    PerformerAudio& audio = setup_.audio;
    if (audio.resolved.peek().talkUID) {
        const std::optional<ZVStereoReading> caught = talkCatch_.read([&audio]() -> std::optional<ZVStereoReading> {
            const std::optional<ZVAudioNow> now = audio.fact();
            if (!now || !now->talkPeak || !now->talkRMS || !(*now->talkPeak > 0.00001)) return std::nullopt;
            const double peak = 20 * std::log10(*now->talkPeak);
            const double rms = 20 * std::log10(std::max(*now->talkRMS, 0.00001));
            return ZVStereoReading(ZVMeterReading(peak, rms, peak, *now->talkPeak >= 1));
        });
        if (!caught) return std::nullopt;
        return std::max(caught->left.peakDB, caught->right.peakDB);
    }
    const std::optional<ZVStereoReading> caught = micCatch_.read(mic_);
    if (!caught) return std::nullopt;
    return ZVAudioChoice::afterTalkGain(caught->left.peakDB, audio.choice.peek().talkGainDB);
}

// ---- Rules the pages share

QString SetupAssistantView::detail(const ArtistSetup::Interface& device, const L10n& t) {
    if (device.builtIn) return t(UK::su_if_builtin);
    QStringList parts;
    if (device.maker && !device.maker->isEmpty()) parts << *device.maker;
    if (const QString transport = transportLabel(device.transport); !transport.isEmpty()) parts << transport;
    return parts.join(kDot);
}

QString SetupAssistantView::bufferValue(const ArtistSetup& setup, const L10n& t) {
    const std::optional<int> frames = setup.audio.choice().bufferFrames;
    if (!frames) return t(UK::su_buffer_auto);
    return t(UK::su_samples, {{"n", QString::number(*frames)}});
}

QString SetupAssistantView::pairLabel(const ArtistSetup& setup, int first, const L10n& t) {
    const std::optional<ZVAudioDevice>& device = setup.audio.resolved().device;
    if (!device) return kDash;
    const std::optional<ArtistSetup::Interface> chosen = setup.selected();
    QString name = chosen ? chosen->name : device->name;
    if (device->outputs() <= 1) return name;
    QString pair = ArtistSetup::pairName(first, device->outputNames);
    if (!pair.isEmpty() && pair[0].isDigit()) pair = t(UK::su_out_nums, {{"pair", pair}});
    return t(UK::su_out_pair, {{"dev", name}, {"pair", pair}});
}

QString SetupAssistantView::outputName(const ArtistSetup& setup, const L10n& t) {
    if (!setup.audio.resolved().device) return kDash;
    return pairLabel(setup, setup.outputPair(), t);
}

QString SetupAssistantView::inputName(int first, bool stereo, const L10n& t) {
    if (stereo) return t(UK::su_input_pair, {{"a", QString::number(first)}, {"b", QString::number(first + 1)}});
    return t(UK::su_input_n, {{"n", QString::number(first)}});
}

QString SetupAssistantView::talkValue(const ArtistSetup& setup, const L10n& /*t*/) {
    const ZVAudioResolved& resolved = setup.audio.resolved();
    if (setup.talkSeparate()) {
        if (resolved.talkDevice) return resolved.talkDevice->name;
        return setup.audio.choice().talkName.value_or(kDash);
    }
    const std::optional<ZVAudioDevice> input = resolved.inputDevice();
    return input ? input->name : kDash;
}

std::vector<SetupAssistantView::SummaryRow> SetupAssistantView::summary(const ArtistSetup& setup, const L10n& t) {
    const ZVAudioResolved& resolved = setup.audio.resolved();
    const std::optional<ArtistSetup::Interface> chosen = setup.selected();
    const QString interfaceName = chosen ? chosen->name : resolved.device ? resolved.device->name : kDash;
    QString output = kDash;
    if (resolved.device) {
        output = resolved.device->outputs() > 1
                     ? ArtistSetup::pairName(setup.outputPair(), resolved.device->outputNames)
                     : interfaceName;
    }
    const QString listening =
        t(setup.monitor() == PerformerPrefs::Monitor::speakers ? UK::su_speakers : UK::su_headphones);
    const QString input = QStringList{inputName(setup.inputChannel(), setup.inputStereo(), t),
                                      t(setup.inputStereo() ? UK::su_stereo : UK::su_mono),
                                      t(setup.levelSet() ? UK::su_sum_level : UK::su_sum_nolevel)}
                              .join(kDot);
    const std::optional<ZVAudioDevice> recordFrom = resolved.inputDevice();
    const QString talk = setup.talkSeparate() ? talkValue(setup, t)
                                              : t(UK::su_sum_rec, {{"dev", recordFrom ? recordFrom->name : kDash}});
    return {
        {Step::interface, t(UK::su_s_interface),
         t(UK::su_sum_buffer, {{"dev", interfaceName}, {"buf", bufferValue(setup, t)}})},
        {Step::monitoring, t(UK::su_s_monitoring), output + kDot + listening},
        {Step::input, t(UK::su_s_input), input, setup.levelSet()},
        {Step::talkback, t(UK::su_s_talkback), talk},
    };
}

double SetupAssistantView::litFraction(std::optional<double> db) {
    if (!db || !std::isfinite(*db)) return 0;
    return std::clamp((*db + 60) / 60, 0.0, 1.0);
}

int SetupAssistantView::litSegments(int count, double lit) {
    int n = 0;
    while (n < count && lit * count > n) ++n;
    return n;
}

std::optional<int> SetupAssistantView::markIndex(const ArtistSetup& setup) {
    if (!setup.peakDB() && !setup.noiseDB()) return std::nullopt;
    const bool noise = setup.phase() == ArtistSetup::LevelPhase::roomNoise;
    const double fraction = litFraction(noise ? setup.noiseDB() : setup.peakDB());
    return std::min(int(fraction * bigSegments), bigSegments - 1);
}

SetupAssistantView::Verdict SetupAssistantView::verdict(const ArtistSetup& setup, const L10n& t) {
    using Noise = ArtistSetup::NoiseVerdict;
    using Level = ArtistSetup::LevelVerdict;
    const int first = setup.inputChannel();
    const bool stereo = setup.inputStereo();
    if (setup.phase() == ArtistSetup::LevelPhase::roomNoise) {
        switch (setup.noise()) {
        case Noise::listening: return {UK::su_listen, t(UK::su_listen_sub), "waveform", C::text};
        case Noise::quiet: return {UK::su_quiet, t(UK::su_quiet_sub), "waveform", C::ok};
        case Noise::noisy: return {UK::su_noisy, t(UK::su_noisy_sub), "waveform.badge.exclamationmark", C::amber};
        }
    }
    const QString knob = stereo
                             ? t(UK::su_knob_pair, {{"a", QString::number(first)}, {"b", QString::number(first + 1)}})
                             : t(UK::su_knob, {{"n", QString::number(first)}});
    switch (setup.verdict()) {
    case Level::none:
        return {UK::su_none, t(UK::su_none_sub, {{"input", inputName(first, stereo, t)}}), "mic.slash.circle",
                C::amber};
    case Level::raise: return {UK::su_raise, knob, "arrow.clockwise.circle", C::amber};
    case Level::good: return {UK::su_good, t(UK::su_good_sub), "checkmark.circle", C::ok};
    case Level::lower: return {UK::su_lower, knob, "arrow.counterclockwise.circle", C::amber};
    }
    return {UK::su_none, {}, "mic.slash.circle", C::amber};
}

} // namespace zv
