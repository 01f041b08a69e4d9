// The five pages of the setup assistant: the interface, monitoring, the input level, talkback, and done.

#include "base/audio/audio_setup.h"
#include "ui/kit/design/keyboard_focus_cue.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/paint.h"
#include "ui/kit/design/symbols.h"
#include "ui/kit/meters/ticker.h"
#include "ui/screens/entry/setup_assistant_view.h"
#include "ui/screens/entry/setup_controls.h"
#include "ui/screens/session/support/view_slot.h"
#include "ui/screens/texts/performer_controls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <cmath>

namespace zv {
namespace {

using setup::C;

constexpr double kWindowLow = 0.7;  ///< -18 dB on the big meter
constexpr double kWindowHigh = 0.9; ///< -6 dB

QString rowIcon(const ArtistSetup::Interface& device) {
    if (device.builtIn) return "laptopcomputer";
    return device.transport == ZVAudioTransport::bluetooth ? "headphones" : "hifispeaker";
}

View* rule() {
    return horizontalRule(C::stroke);
}

} // namespace

// ---- Interface

QWidget* SetupAssistantView::interfacePage() {
    auto* list = column({});
    auto* content = zv::box(list);
    // The rows fill the scrolled list, which would cut off a ring outside them.
    constexpr double kRingInside = 3;
    performerFocusRing(content, ZVKeyboardFocusCue::shared().visible, kRingInside);
    auto* scroller = scrolling(content);
    auto* card = setup::box(column({.padding = pad(1)}, {scroller}));
    const auto locked = [this] { return setup_.issue() == ArtistSetup::Issue::recording; };
    const auto showDevices = [this, list, content, scroller, card,
                              locked](const std::vector<ArtistSetup::Interface>& devices) {
        std::vector<QWidget*> rows;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const ArtistSetup::Interface& device = devices[i];
            const auto selected = [this, uid = device.outUID] {
                const std::optional<ArtistSetup::Interface> chosen = setup_.selected();
                return chosen && chosen->outUID == uid;
            };
            auto* icon = new SymbolView(rowIcon(device), {18, QFont::Light},
                                        [selected] { return selected() ? C::copperText : C::dim; });
            icon->setFixedSize(26, 26);
            auto* name = new Label(device.name, {14}, C::text);
            observe(name, [name, selected] { name->setTextFont({14, selected() ? QFont::DemiBold : QFont::Normal}); });
            const QString line = detail(device, t_);
            auto* words = column({.spacing = 2}, {name});
            if (!line.isEmpty()) words->addWidget(new Label(line, {12}, C::dim));
            auto* check =
                shownWhen(selected, new SymbolView(QStringLiteral("checkmark"), {13, QFont::Bold}, C::copperText));
            auto* entry = new Button([selected] { return selected() ? Plate{0, C::pick} : Plate{}; },
                                     row({.spacing = 14, .padding = pad(16, 13)}, {icon, grow(words), check}),
                                     [this, device] { static_cast<void>(setup_.choose(device)); });
            entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            entry->followName(LiveText(device.name));
            entry->setSelected(selected);
            enabledWhen([locked] { return !locked(); }, entry);
            rows.push_back(entry);
            if (i + 1 < devices.size()) rows.push_back(rule());
        }
        while (QLayoutItem* old = list->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        for (QWidget* each : rows) list->addWidget(each);
        // The card grows to 200 points; beyond that its list scrolls, so that every device can be picked.
        scroller->setFixedHeight(std::min(content->sizeHint().height(), 198));
        setShown(card, !devices.empty());
    };
    // Rows are made again only when the list changes, so that a pick in progress is left alone.
    observeChange(card, [this] { return setup_.interfaces(); }, showDevices);
    untracked([&] { showDevices(setup_.interfaces()); });

    const auto bufferOptions = [this] {
        setup::MenuEntries entries{{t_(UK::su_buffer_auto), [this] { setup_.setBuffer(std::nullopt); }}};
        for (const int frames : setup_.audio.bufferSizes())
            entries.emplace_back(t_(UK::su_samples, {{"n", QString::number(frames)}}),
                                 [this, frames] { setup_.setBuffer(frames); });
        return entries;
    };
    auto* buffer = setup::row(
        text(UK::su_buffer),
        {setup::popup([this] { return bufferValue(setup_, t_); }, bufferOptions,
                      [this, locked] { return setup_.selected().has_value() && !locked(); }, text(UK::su_buffer))});
    auto* rate = setup::row(text(UK::su_rate), {(new Label(text(UK::su_rate_session), {13}, C::text))->fixed()});
    return zv::box(column({.spacing = 18}, {setup::title(text(UK::su_if_title), text(UK::su_if_sub)), card,
                                            row({.spacing = 12}, {grow(buffer), grow(rate)}), stretch()}));
}

// ---- Monitoring

QWidget* SetupAssistantView::monitoringPage() {
    const auto outputOptions = [this] {
        setup::MenuEntries entries;
        const std::optional<ZVAudioDevice>& device = setup_.audio.resolved().device;
        if (!device) return entries;
        for (const int first : ZVAudioSetup::outputPairs(*device))
            entries.emplace_back(pairLabel(setup_, first, t_), [this, first] { setup_.setOutput(first); });
        return entries;
    };
    auto* output =
        setup::row(text(UK::su_output),
                   {setup::popup([this] { return outputName(setup_, t_); }, outputOptions,
                                 [this, outputOptions] { return !setup_.issue() && outputOptions().size() >= 2; },
                                 text(UK::su_output))});
    using Monitor = PerformerPrefs::Monitor;
    auto* tiles =
        row({.spacing = 12}, {setup::choice([this] { return setup_.monitor() == Monitor::headphones; }, "headphones",
                                            text(UK::su_headphones), text(UK::su_headphones_sub), false,
                                            [this] { setup_.setMonitor(Monitor::headphones); }),
                              setup::choice([this] { return setup_.monitor() == Monitor::speakers; }, "hifispeaker",
                                            text(UK::su_speakers), text(UK::su_speakers_sub), false,
                                            [this] { setup_.setMonitor(Monitor::speakers); })});

    const auto toneButton = [this](ArtistSetup::Tone tone, UK label, int width) {
        const auto playing = [this, tone] { return setup_.tone() == tone; };
        auto* words = new Label(text(label), {13, QFont::DemiBold}, [playing] { return playing() ? C::ink : C::text; });
        words->setAlignment(Qt::AlignCenter);
        observe(words, [words, playing] { words->setTextFont({13, playing() ? QFont::Bold : QFont::DemiBold}); });
        auto* button =
            new Button([playing] { return playing() ? Plate{6, C::copper} : Plate{6, C::control, C::stroke}; },
                       row({}, {grow(words)}), [this, tone] { setup_.playTone(tone); });
        button->setFixedSize(width, 30);
        button->followName(text(label));
        button->setSelected(playing);
        return enabledWhen([this] { return !setup_.issue(); }, button);
    };
    const auto meterRow = [this](UK label, bool left) {
        auto* name = new Label(text(label), {10}, C::quiet);
        name->setFixedWidth(8);
        auto* bar = new setup::Segments(
            34,
            [this, left] {
                const ArtistSetup::ToneLevels levels = setup_.toneLevels();
                return litFraction(left ? levels.left : levels.right);
            },
            5, 2, 1);
        return row({.spacing = 8}, {name, grow(bar)});
    };
    auto* toneLabel = new Label(text(UK::su_tone), {13}, C::dim);
    toneLabel->setFixedWidth(78);
    // Where a tone was asked for and none could play, the buttons say why.
    constexpr Font kRefusal{12};
    auto* refusal = new WrappingText(text(UK::su_tone_refused), kRefusal, C::amber);
    const int dotTop = qRound(QFontMetricsF(kRefusal.qfont()).ascent()) - 6;
    auto* refusalLine = shownWhen(
        [this] { return setup_.toneRefused(); },
        zv::box(row({.spacing = 8},
                    {aligned(zv::box(column({.padding = {0, std::max(dotTop, 0), 0, 0}}, {setup::dot(C::amber, 6)})),
                             Qt::AlignTop),
                     grow(refusal)})));
    auto* tones = setup::box(
        column({.spacing = 10, .padding = pad(16, 12)},
               {row({.spacing = 16},
                    {toneLabel,
                     row({.spacing = 6}, {toneButton(ArtistSetup::Tone::left, UK::su_tone_l, 44),
                                          toneButton(ArtistSetup::Tone::right, UK::su_tone_r, 44),
                                          toneButton(ArtistSetup::Tone::both, UK::su_tone_lr, 58)}),
                     grow(column({.spacing = 4}, {meterRow(UK::su_tone_l, true), meterRow(UK::su_tone_r, false)}))}),
                refusalLine}));
    return zv::box(column({.spacing = 16}, {setup::title(text(UK::su_mon_title), text(UK::su_mon_sub)), output, tiles,
                                            tones, stretch()}));
}

// ---- Input level

namespace {

/// The big segmented meter of the input step, with the target window bracketed above it.
class BigMeter : public View {
public:
    BigMeter(ArtistSetup& setup, LiveText label) : setup_(setup) {
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followName(std::move(label));
        follow([this] { return setup_.nowDB(); }, [this] { return setup_.peakDB(); },
               [this] { return setup_.noiseDB(); }, [this] { return setup_.phase(); });
    }

    [[nodiscard]] Accessibility accessibility() override {
        const std::optional<double> peak = setup_.peakDB.peek();
        return {.role = QAccessible::Indicator,
                .value = peak ? QString::number(std::lround(*peak)) + " dB" : QString(),
                .hidesChildren = true};
    }

protected:
    void paint(QPainter& painter) override {
        const bool noise = setup_.phase() == ArtistSetup::LevelPhase::roomNoise;
        const double width = bounds().width();
        if (!noise) {
            // Only the upper half of the outline shows: a bracket open towards the segments.
            painter.save();
            painter.setClipRect(QRectF(0, 0, width, 5));
            QPainterPath outline;
            outline.addRoundedRect(
                QRectF(kWindowLow * width + 0.75, 0.75, (kWindowHigh - kWindowLow) * width - 1.5, 8.5), 3, 3);
            painter.setPen(QPen(QColor(C::copper), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(outline);
            painter.restore();
        }
        const double now = SetupAssistantView::litFraction(setup_.nowDB());
        const std::optional<int> mark = SetupAssistantView::markIndex(setup_);
        const double gap = 3;
        const double segment = (width - gap * (SetupAssistantView::bigSegments - 1)) / SetupAssistantView::bigSegments;
        for (int i = 0; i < SetupAssistantView::bigSegments; ++i) {
            const double centre = (i + 0.5) / SetupAssistantView::bigSegments;
            ZVRGB fill = C::bigZone;
            if (mark == i) {
                fill = C::amber;
            } else if (now > centre) {
                fill = C::green;
            } else if (noise || centre < kWindowLow || centre >= kWindowHigh) {
                fill = C::bigOff;
            }
            paintPlate(painter, QRectF(i * (segment + gap), 10, segment, 22), {2, fill});
        }
    }

private:
    ArtistSetup& setup_;
};

Button* segButton(const LiveText& title, const Live<bool>& on, const Live<bool>& enabled, Action act) {
    auto* words = new Label(title, {13}, [on, enabled] {
        return on() ? C::copperText : enabled() ? C::dim : C::disabled;
    });
    words->fixed();
    observe(words, [words, on] { words->setTextFont({13, on() ? QFont::DemiBold : QFont::Normal}); });
    auto* button = new Button([on] { return on() ? Plate{6, C::pick} : Plate{}; },
                              row({.padding = pad(16, 6)}, {words}), std::move(act));
    button->followName(title);
    button->setSelected(on);
    return enabledWhen(enabled, button);
}

QWidget* phaseChip(const LiveText& title, const Live<bool>& on) {
    auto* words = new Label(title, {12}, [on] { return on() ? C::copperText : C::quiet; });
    words->fixed();
    observe(words, [words, on] { words->setTextFont({12, on() ? QFont::DemiBold : QFont::Normal}); });
    return new Panel([on] { return on() ? Plate{kCapsule, C::pick} : Plate{kCapsule, ZVColor::clear, C::stroke}; },
                     row({.padding = pad(10, 5)}, {words}));
}

} // namespace

QWidget* SetupAssistantView::inputPage() {
    const auto noise = [this] { return setup_.phase() == ArtistSetup::LevelPhase::roomNoise; };
    const auto locked = [this] { return setup_.issue().has_value(); };
    auto* header = row({.align = Qt::AlignBottom},
                       {grow(setup::title(text(UK::su_in_title),
                                          [this, noise] { return t_(noise() ? UK::su_in_sub_noise : UK::su_in_sub); })),
                        stretch(12),
                        row({.spacing = 6}, {phaseChip(text(UK::su_ph_loudest), [noise] { return !noise(); }),
                                             phaseChip(text(UK::su_ph_noise), noise)})});
    const auto inputOptions = [this] {
        setup::MenuEntries entries;
        const std::optional<ZVAudioDevice> device = setup_.audio.resolved().inputDevice();
        if (!device) return entries;
        const bool stereo = setup_.inputStereo();
        for (const ZVAudioSetup::InputOption& option : ZVAudioSetup::inputOptions(*device)) {
            if (option.stereo != stereo) continue;
            entries.emplace_back(inputName(option.first, stereo, t_),
                                 [this, first = option.first] { static_cast<void>(setup_.setInput(first)); });
        }
        return entries;
    };
    auto* input = setup::row(
        text(UK::su_input),
        {setup::popup([this] { return inputName(setup_.inputChannel(), setup_.inputStereo(), t_); }, inputOptions,
                      [locked, inputOptions] { return !locked() && inputOptions().size() > 1; }, text(UK::su_input))});
    auto* modes =
        setup::box(row({.padding = pad(6)}, {segButton(
                                                 text(UK::su_mono), [this] { return !setup_.inputStereo(); },
                                                 [locked] { return !locked(); }, [this] { setup_.setStereo(false); }),
                                             segButton(
                                                 text(UK::su_stereo), [this] { return setup_.inputStereo(); },
                                                 [this, locked] { return !locked() && setup_.canStereo(); },
                                                 [this] { setup_.setStereo(true); })}));

    const auto judged = [this] { return verdict(setup_, t_); };
    auto* icon =
        new SymbolView([judged] { return judged().icon; }, {30, QFont::Light}, [judged] { return judged().color; });
    icon->setFixedSize(46, 46);
    auto* headline = new Label([this, judged] { return t_(judged().title); }, {18, QFont::DemiBold},
                               [judged] { return judged().color; });
    auto* explanation = new WrappingText([judged] { return judged().sub; }, {13}, C::dim);
    auto* reset = new setup::SecondaryButton(text(UK::su_reset), [this] { setup_.resetPeak(); });
    auto* meter = setup::box(column({.spacing = 14, .padding = {18, 18, 18, 16}},
                                    {new BigMeter(setup_, text(UK::su_in_title)),
                                     row({.spacing = 14}, {icon, grow(column({.spacing = 3}, {headline, explanation})),
                                                           aligned(reset, Qt::AlignVCenter)})}));
    return zv::box(column({.spacing = 16}, {header, row({.spacing = 12}, {grow(input), modes}), meter, stretch()}));
}

// ---- Talkback and done

QWidget* SetupAssistantView::talkbackPage() {
    const auto locked = [this] { return setup_.issue().has_value(); };
    auto* tiles = row({.spacing = 12},
                      {setup::choice([this] { return !setup_.talkSeparate(); }, "music.mic", text(UK::su_tb_rec),
                                     text(UK::su_tb_rec_sub), true, [this] { setup_.setTalkSeparate(false); }),
                       setup::choice([this] { return setup_.talkSeparate(); }, "mic.badge.plus", text(UK::su_tb_sep),
                                     text(UK::su_tb_sep_sub), true, [this] { setup_.setTalkSeparate(true); })});
    auto* tileBox = zv::box(tiles);
    enabledWhen([locked] { return !locked(); }, tileBox);

    const auto deviceOptions = [this] {
        setup::MenuEntries entries;
        for (const ZVAudioDevice& device : setup_.audio.inputDevices())
            entries.emplace_back(device.name, [this, uid = device.uid] { setup_.setTalkDevice(uid); });
        return entries;
    };
    auto* device =
        row({.padding = pad(16, 10)},
            {new Label(text(UK::su_tb_input), {13}, C::dim), stretch(),
             setup::popup([this] { return talkValue(setup_, t_); }, deviceOptions,
                          [this, locked] { return setup_.talkSeparate() && !locked(); }, text(UK::su_tb_input))});
    auto* say = new Label(text(UK::su_tb_say), {13}, C::dim);
    say->setFixedWidth(110);
    auto* level = new setup::Segments(34, [this] { return litFraction(talkLevel_()); }, 5, 2, 1);
    auto* levelRow = row({.spacing = 16, .padding = pad(16, 14)}, {say, grow(level)});
    auto* page = zv::box(column({.spacing = 16}, {setup::title(text(UK::su_tb_title), text(UK::su_tb_sub)), tileBox,
                                                  setup::box(column({}, {device, rule(), levelRow})), stretch()}));
    new ZVTicking(page, ZVTicker::every(0.125), [this] {
        if (!staticRendering()) talkLevel_ = talkReading();
    });
    return page;
}

QWidget* SetupAssistantView::donePage() {
    auto* badge = new Canvas({52, 52}, [](QPainter& painter, const QRectF& bounds) {
        const QRectF circle = centeredRect(bounds.center(), {48, 48});
        painter.setPen(QPen(QColor(C::copper), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        paintSymbol(painter, bounds, "checkmark", 20, QColor(C::copperText));
    });
    badge->setAccessibility({.hidden = true});
    auto* ready = new Label(text(UK::su_ready), {22, QFont::DemiBold}, C::text);
    ready->setAlignment(Qt::AlignCenter);
    auto* saved = new Label(text(UK::su_saved), {13}, C::dim);
    saved->setAlignment(Qt::AlignCenter);

    auto* rows = column({});
    for (std::size_t i = 0; i < 4; ++i) {
        const auto entry = [this, i] { return summary(setup_, t_)[i]; };
        // A step left unfinished gets no green tick beside it.
        QWidget* tick = switched([entry] { return entry().settled; },
                                 [](bool settled) -> QWidget* {
                                     auto* mark =
                                         settled ? new SymbolView(QStringLiteral("checkmark"), {11, QFont::Bold}, C::ok)
                                                 : new SymbolView(QStringLiteral("exclamationmark.triangle"),
                                                                  {11, QFont::Bold}, C::amber);
                                     return mark;
                                 });
        tick->setFixedSize(16, 16);
        auto* name = new Label([entry] { return entry().title; }, {13}, C::dim);
        name->setFixedWidth(96);
        auto* value = new Label([entry] { return entry().value; }, {13}, C::text);
        auto* change =
            setup::textButton(text(UK::su_change), {12}, C::copperText, [this, entry] { setup_.change(entry().step); });
        rows->addWidget(zv::box(row({.spacing = 12, .padding = pad(16, 11)}, {tick, name, grow(value), change})));
        if (i < 3) rows->addWidget(rule());
    }
    return zv::box(column(
        {.spacing = 16, .padding = {0, -2, 0, 0}},
        {aligned(badge, Qt::AlignHCenter), column({.spacing = 6}, {ready, saved}), setup::box(rows), stretch()}));
}

} // namespace zv
