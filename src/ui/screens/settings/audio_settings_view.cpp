#include "ui/screens/settings/audio_settings_view.h"

#include "base/audio/audio_setup.h"
#include "base/audio/device_name.h"
#include "ui/kit/controls/cards.h"
#include "ui/kit/controls/notices.h"
#include "ui/kit/controls/popup.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/palette.h"
#include "ui/screens/session/audio_banner_text.h"
#include "ui/screens/texts/theme.h"

#include <QPainter>

namespace zv {
namespace {

const QString kDash = QStringLiteral("—");
constexpr int kWide = 344;

QString titleOf(const ZVAudioDevice& device, const L10n& t) {
    return device.aggregate ? t(AK::au_aggregate, {{"dev", device.name}}) : device.name;
}

template <typename Value>
typename ZVPopup<Value>::Options choices(const std::vector<std::pair<Value, QString>>& entries) {
    typename ZVPopup<Value>::Options options;
    for (const auto& [value, title] : entries) options.push_back({value, title});
    return options;
}

} // namespace

AudioSettingsView::DeviceItems AudioSettingsView::inputDeviceItems(const PerformerAudio& audio, const L10n& t) {
    const ZVAudioChoice& choice = audio.choice();
    const ZVAudioResolved& resolved = audio.resolved();
    std::vector<std::pair<std::optional<QString>, QString>> options;
    const bool sameOffered = resolved.device && resolved.device->inputs() > 0;
    if (sameOffered) options.emplace_back(std::nullopt, t(AK::au_input_same));
    for (const ZVAudioDevice& device : audio.inputDevices()) {
        if (device.uid != choice.deviceUID) options.emplace_back(device.uid, titleOf(device, t));
    }
    QString value;
    const bool separate = choice.inputUID && choice.inputUID != choice.deviceUID;
    if (sameOffered && !separate) {
        value = t(AK::au_input_same);
    } else if (const std::optional<ZVAudioDevice> in = resolved.inDevice ? resolved.inDevice : resolved.inputDevice()) {
        value = titleOf(*in, t);
    } else {
        value = t(AK::au_input_none);
    }
    if (separate) {
        const AudioDevices& inputs = audio.inputDevices();
        const bool present =
            std::ranges::any_of(inputs, [&](const ZVAudioDevice& d) { return d.uid == *choice.inputUID; });
        if (!present) {
            const QString missing =
                t(AK::au_missing_item, {{"dev", ZVDeviceName::human(choice.inputUID, {}, choice.inputName)}});
            options.insert(options.begin() + (sameOffered ? 1 : 0), {choice.inputUID, missing});
            value = missing;
        }
    }
    if (!resolved.inputDevice()) value = t(AK::au_input_none);
    return {value, options};
}

AudioSettingsView::DeviceItems AudioSettingsView::outputDeviceItems(const PerformerAudio& audio, const L10n& t) {
    const ZVAudioChoice& choice = audio.choice();
    std::vector<std::pair<std::optional<QString>, QString>> options;
    for (const ZVAudioDevice& device : audio.devices()) options.emplace_back(device.uid, titleOf(device, t));
    const bool present = choice.deviceUID && std::ranges::any_of(audio.devices(), [&](const ZVAudioDevice& d) {
                             return d.uid == *choice.deviceUID;
                         });
    if (choice.deviceUID && !present) {
        const QString missing =
            t(AK::au_missing_item, {{"dev", ZVDeviceName::human(choice.deviceUID, {}, choice.deviceName)}});
        options.insert(options.begin(), {choice.deviceUID, missing});
        return {missing, options};
    }
    const std::optional<ZVAudioDevice>& device = audio.resolved().device;
    return {device ? titleOf(*device, t) : t(AK::au_no_device), options};
}

QString AudioSettingsView::inputLabel(int first, bool stereo, const ZVAudioDevice& device, const L10n& t) {
    if (stereo) return t(AK::au_stereo, {{"ch", ZVAudioSetup::pairLabel(first, device.inputNames)}});
    return t(AK::au_mono, {{"ch", ZVAudioSetup::channelLabel(first, device.inputNames)}});
}

QString AudioSettingsView::rateText(std::optional<int> sampleRate, const L10n& t) {
    if (!sampleRate) return t(AK::au_rate_none);
    return t(AK::au_rate_v, {{"khz", t.number(*sampleRate / 1000.0, 1)}});
}

AudioSettingsView::AudioSettingsView(PerformerAudio& audio, L10n strings,
                                     std::function<std::optional<int>()> sessionRate, QWidget* parent)
    : View(parent), audio_(audio), t_(std::move(strings)) {
    auto* card = settingsCard(std::move(sessionRate));
    auto* banner = deviceBanner();
    auto* locked = lockedLine();
    auto* note = applyNote();
    setMinimumSize(size);
    setLayout(column({.spacing = 16, .padding = pad(24)}, {banner, card, locked, note, stretch()}));
}

bool AudioSettingsView::unlocked() const {
    return !audio_.recording();
}

QWidget* AudioSettingsView::settingsCard(std::function<std::optional<int>()> sessionRate) {
    auto* inputDevice = inputDevicePopup();
    auto* input = inputPopup();
    auto* outputDevice = outputDevicePopup();
    auto* output = outputPopup();
    auto* buffer = bufferPopup();
    auto* rate = new Label([this, sessionRate = std::move(sessionRate)] { return rateText(sessionRate(), t_); },
                           ZVFont::body.numbers(), ZVColor::text);
    const auto note = [](LiveText text, const ZVRGB& color, Live<bool> shown) {
        return shownWhen(std::move(shown), new WrappingText(std::move(text), ZVFont::small, color));
    };
    auto* rows = column({.spacing = 16}, {new ZVSectionLabel([this] { return t_(AK::au_title); }, 1),
                                          labelled(AK::au_input_device, inputDevice), labelled(AK::au_input, input),
                                          labelled(AK::au_device, outputDevice), labelled(AK::au_output, output),
                                          labelled(AK::au_buffer, buffer), labelled(AK::au_rate, rate),
                                          note([this] { return t_(AK::au_adjusted); }, ZVColor::amber,
                                               [this] { return audio_.resolved().channelsAdjusted; }),
                                          note([this] { return t_(AK::au_agg_note); }, ZVColor::textDim,
                                               [this] { return audio_.resolved().inDevice.has_value(); }),
                                          note([this] { return t_(AK::au_no_device_hint); }, ZVColor::textDim,
                                               [this] { return !audio_.resolved().device.has_value(); })});
    return new ZVCard(22, 18, rows);
}

QBoxLayout* AudioSettingsView::labelled(AK label, QWidget* control) {
    auto* name = new Label([this, label] { return t_(label); }, ZVFont::body, ZVColor::textDim);
    name->setFixedWidth(176);
    control->setAccessibleName(t_(label));
    return row({.spacing = 16}, {name, control, stretch()});
}

QWidget* AudioSettingsView::inputDevicePopup() {
    return new ZVPopup<DeviceID>([this] { return inputDeviceItems(audio_, t_).first; },
                                 [this] { return choices(inputDeviceItems(audio_, t_).second); },
                                 [this] { return unlocked() && !audio_.inputDevices().empty(); }, kWide,
                                 [this](const DeviceID& uid) { audio_.setInputDevice(uid); });
}

QWidget* AudioSettingsView::inputPopup() {
    return new ZVPopup<InPick>(
        [this] {
            const ZVAudioResolved& resolved = audio_.resolved();
            const std::optional<ZVAudioDevice> device = resolved.inputDevice();
            if (!device || device->inputs() == 0) return kDash;
            return inputLabel(resolved.inCh[0], resolved.inCh[1] > 0, *device, t_);
        },
        [this] {
            const std::optional<ZVAudioDevice> device = audio_.resolved().inputDevice();
            if (!device || device->inputs() == 0) return ZVPopup<InPick>::Options{{InPick{1, false}, kDash}};
            ZVPopup<InPick>::Options options;
            for (const ZVAudioSetup::InputOption& option : ZVAudioSetup::inputOptions(*device))
                options.push_back(
                    {InPick{option.first, option.stereo}, inputLabel(option.first, option.stereo, *device, t_)});
            return options;
        },
        [this] {
            const ZVAudioResolved& resolved = audio_.resolved();
            const std::optional<ZVAudioDevice> device = resolved.inputDevice();
            return unlocked() && device && device->inputs() > 0 && resolved.inState.isOk();
        },
        kWide,
        [this](InPick pick) {
            if (audio_.resolved().inputDevice()) audio_.setInput(pick.first, pick.stereo);
        });
}

QWidget* AudioSettingsView::outputDevicePopup() {
    return new ZVPopup<DeviceID>([this] { return outputDeviceItems(audio_, t_).first; },
                                 [this] { return choices(outputDeviceItems(audio_, t_).second); },
                                 [this] { return unlocked() && !outputDeviceItems(audio_, t_).second.empty(); }, kWide,
                                 [this](const DeviceID& uid) { audio_.setDevice(uid); });
}

QWidget* AudioSettingsView::outputPopup() {
    return new ZVPopup<int>(
        [this] {
            const ZVAudioResolved& resolved = audio_.resolved();
            const std::optional<ZVAudioDevice>& device = resolved.device;
            if (!device || device->outputs() == 0) return kDash;
            if (resolved.outCh[1] < 1) return QString::number(resolved.outCh[0]);
            return ZVAudioSetup::pairLabel(resolved.outCh[0], device->outputNames);
        },
        [this] {
            const std::optional<ZVAudioDevice>& device = audio_.resolved().device;
            if (!device || device->outputs() == 0) return ZVPopup<int>::Options{{1, kDash}};
            ZVPopup<int>::Options options;
            for (const int first : ZVAudioSetup::outputPairs(*device)) {
                options.push_back({first, device->outputs() == 1
                                              ? QString("1")
                                              : ZVAudioSetup::pairLabel(first, device->outputNames)});
            }
            return options;
        },
        [this] {
            const ZVAudioResolved& resolved = audio_.resolved();
            return unlocked() && resolved.device && resolved.device->outputs() > 0 && resolved.state.isOk();
        },
        kWide,
        [this](int first) {
            if (audio_.resolved().device) audio_.setOutput(first);
        });
}

QWidget* AudioSettingsView::bufferPopup() {
    return new ZVPopup<std::optional<int>>(
        [this] {
            const std::optional<int> frames = audio_.choice().bufferFrames;
            return frames ? t_(AK::au_buffer_n, {{"n", QString::number(*frames)}}) : t_(AK::au_buffer_auto);
        },
        [this] {
            ZVPopup<std::optional<int>>::Options options{{std::nullopt, t_(AK::au_buffer_auto)}};
            for (const int frames : audio_.bufferSizes())
                options.push_back({frames, t_(AK::au_buffer_n, {{"n", QString::number(frames)}})});
            return options;
        },
        [this] { return unlocked(); }, 200, [this](std::optional<int> frames) { audio_.setBuffer(frames); });
}

QWidget* AudioSettingsView::deviceBanner() {
    return shownWhen([this] { return AudioBannerText::text(audio_.banner(), t_).has_value(); },
                     new ZVWarnBar([this] { return AudioBannerText::text(audio_.banner(), t_).value_or(QString()); }));
}

QWidget* AudioSettingsView::lockedLine() {
    return shownWhen(
        [this] { return audio_.recording(); },
        box(row({.spacing = 8},
                {new ZVDot([this] { return audio_.isRecording() ? Theme::red : Theme::textDim; }),
                 new Label([this] { return t_(AK::au_locked); }, ZVFont::body, ZVColor::text), stretch()})));
}

QWidget* AudioSettingsView::applyNote() {
    return shownWhen([this] { return !audio_.recording(); },
                     new WrappingText([this] { return t_(AK::au_apply_note); }, ZVFont::small, ZVColor::textDim));
}

void AudioSettingsView::paint(QPainter& painter) {
    painter.fillRect(bounds(), QColor(ZVColor::bg));
}

} // namespace zv
