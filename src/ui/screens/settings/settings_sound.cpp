#include "base/audio/audio_setup.h"
#include "base/audio/device_name.h"
#include "ui/kit/design/label.h"
#include "ui/kit/design/layout.h"
#include "ui/kit/design/palette.h"
#include "ui/kit/meters/ticker.h"
#include "ui/kit/settings/settings_buttons.h"
#include "ui/kit/settings/settings_choices.h"
#include "ui/kit/settings/settings_gain_slider.h"
#include "ui/kit/settings/settings_layout.h"
#include "ui/kit/settings/settings_level.h"
#include "ui/kit/settings/settings_status.h"
#include "ui/screens/settings/artist_settings_view.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

using Kind = ZVSettingsStatus::Kind;
using Field = PerformerAudio::Field;
const QString kDash = QStringLiteral("—");
const QString kDot = QStringLiteral(" · ");

const std::vector<Field> kDeviceFields{Field::device, Field::inputDevice, Field::buffer, Field::talkDevice};

bool contains(const std::vector<Field>& fields, Field field) {
    return std::ranges::find(fields, field) != fields.end();
}

QString deviceTitle(const ZVAudioDevice& device, const L10n& t) {
    return device.aggregate ? t(AK::au_aggregate, {{"dev", device.name}}) : device.name;
}

std::optional<ZVAudioDevice> deviceWith(const AudioDevices& list, const std::optional<QString>& uid) {
    if (!uid) return std::nullopt;
    for (const ZVAudioDevice& device : list) {
        if (device.uid == *uid) return device;
    }
    return std::nullopt;
}

AudioDevices allDevices(const PerformerAudio& audio) {
    AudioDevices all = audio.devices();
    const AudioDevices& inputs = audio.inputDevices();
    all.insert(all.end(), inputs.begin(), inputs.end());
    return all;
}

int first(const std::vector<int>& channels) {
    return channels.empty() ? 1 : channels[0];
}

bool paired(const std::vector<int>& channels) {
    return channels.size() > 1 && channels[1] >= 1;
}

QString outputLabel(const ZVAudioDevice& device, int firstChannel, bool pair) {
    if (device.outputs() < 2 || !pair) return QString::number(firstChannel);
    return ZVAudioSetup::pairLabel(firstChannel, device.outputNames);
}

QString inputLabel(const ZVAudioDevice& device, int firstChannel, bool pair) {
    return pair ? ZVAudioSetup::pairLabel(firstChannel, device.inputNames)
                : ZVAudioSetup::channelLabel(firstChannel, device.inputNames);
}

QString number(double value, const L10n& t) {
    return t.number(value, 1);
}

/// Rebuilds `make` eight times a second while it is shown; once when the picture is still.
QWidget* live(QWidget* host, const std::function<void()>& refresh, bool still) {
    if (still) {
        refresh();
        return host;
    }
    new ZVTicking(host, ZVTicker::every(0.125), refresh);
    return host;
}

} // namespace

// ---- Texts and statuses

QString ArtistSettingsView::latencyText(const ZVDevicesLatency& latency, const L10n& t) {
    return t(AK::au_r990_lat_v, {{"rt", number(latency.roundtripMs, t)}, {"out", number(latency.outputMs, t)}});
}

QString ArtistSettingsView::devicesHint(const PerformerAudio& audio, const L10n& t) {
    if (audio.formApplyingNow()) return t(AK::au_r990_applying);
    if (!audio.form().clean()) return t(AK::au_r990_dirty);
    if (audio.formJoins()) return t(AK::au_r990_joins);
    return {};
}

std::optional<QString> ArtistSettingsView::savedName(const PerformerAudio& audio, const std::optional<QString>& uid) {
    const ZVAudioChoice& choice = audio.choice();
    if (uid == choice.deviceUID) return choice.deviceName;
    if (uid == choice.inputUID) return choice.inputName;
    return std::nullopt;
}

ZVSettingsDevicesCard::Pop ArtistSettingsView::devicePop(const PerformerAudio&, const std::optional<QString>& uid,
                                                         const AudioDevices& list, const QString& none,
                                                         const std::optional<QString>& saved, const L10n& t) {
    ZVSettingsDevicesCard::Pop pop;
    for (const ZVAudioDevice& device : list) pop.options.emplace_back(device.uid, deviceTitle(device, t));
    if (!uid) {
        pop.value = none;
        return pop;
    }
    if (const std::optional<ZVAudioDevice> found = deviceWith(list, uid)) {
        pop.value = deviceTitle(*found, t);
        return pop;
    }
    pop.value = t(AK::au_missing_item, {{"dev", ZVDeviceName::human(uid, {}, saved)}});
    pop.options.insert(pop.options.begin(), {uid, pop.value});
    return pop;
}

ZVSettingsDevicesCard::Pop ArtistSettingsView::talkDevicePop(const PerformerAudio& audio,
                                                             const std::optional<QString>& uid, const L10n& t) {
    ZVSettingsDevicesCard::Pop pop;
    pop.options.emplace_back(std::nullopt, t(AK::au_r290_same_in));
    const AudioDevices list = audio.formTalkDevices();
    for (const ZVAudioDevice& device : list) pop.options.emplace_back(device.uid, deviceTitle(device, t));
    if (!uid) {
        pop.value = t(AK::au_r290_same_in);
        return pop;
    }
    if (const std::optional<ZVAudioDevice> found = deviceWith(list, uid)) {
        pop.value = deviceTitle(*found, t);
        return pop;
    }
    pop.value = t(AK::au_missing_item, {{"dev", ZVDeviceName::human(uid, {}, audio.choice().talkName)}});
    pop.options.insert(pop.options.begin() + 1, {uid, pop.value});
    pop.warn = true;
    return pop;
}

Kind ArtistSettingsView::applyStatus(const PerformerAudio& audio, const std::vector<Field>& fields,
                                     const Kind& fallback, const L10n& t) {
    const std::shared_ptr<PerformerAudio::Feedback> feedback = audio.feedback();
    if (audio.recording() || !feedback) return fallback;
    const std::optional<ZVAudioNow> now = audio.fact();
    for (const Field field : fields) {
        if (feedback->phase(field) != ZVApplyPhase::failed) continue;
        QString text;
        if (!now) {
            text = t(SK::as_apply_stopped);
        } else if (!now->bufferRefused()) {
            text = t(SK::as_apply_failed);
        } else if (contains(fields, Field::buffer)) {
            text = t(SK::as_apply_refused, {{"n", QString::number(*now->bufferFrames)}});
        } else {
            text = t(SK::as_apply_failed);
        }
        return Kind::lost(text, t(SK::as_retry), false);
    }
    if (fallback.which != Kind::Case::ok) return fallback;
    if (!now) {
        if (!audio.engineFailed() && !audio.active()) return fallback;
        return Kind::idle(t(feedback->failed() ? SK::as_down_wait : SK::as_down));
    }
    return factStatus(audio, *now, fields, t).value_or(fallback);
}

std::optional<Kind> ArtistSettingsView::factStatus(const PerformerAudio& audio, const ZVAudioNow& now,
                                                   const std::vector<Field>& fields, const L10n& t) {
    const AudioDevices all = allDevices(audio);
    if (contains(fields, Field::device)) {
        const std::optional<ZVAudioDevice> device = deviceWith(all, now.outUID);
        if (!device || device->outputs() == 0) return Kind::ok(t(SK::as_ok_bare));
        const QString channel = t(SK::as_out_n, {{"n", outputLabel(*device, first(now.outCh), paired(now.outCh))}});
        return Kind::ok(t(SK::as_ok, {{"dev", device->name}, {"ch", channel}}));
    }
    if (contains(fields, Field::inputDevice)) {
        const std::optional<ZVAudioDevice> device = deviceWith(all, now.inUID);
        if (!device || device->inputs() == 0) return Kind::ok(t(SK::as_ok_bare));
        const QString channel = t(SK::as_in_n, {{"n", inputLabel(*device, first(now.inCh), paired(now.inCh))}});
        return Kind::ok(t(SK::as_ok_mic, {{"dev", device->name}, {"ch", channel}}));
    }
    return std::nullopt;
}

Kind ArtistSettingsView::micStatus(const PerformerAudio& audio, const L10n& t) {
    if (audio.recording()) return Kind::locked(t(SK::as_locked));
    using Banner = PerformerAudio::Banner;
    const std::optional<Banner> banner = audio.banner();
    if (banner && banner->kind == Banner::Kind::inputLost)
        return Kind::lost(t(SK::as_lost_in, {{"dev", banner->name}}), t(SK::as_retry));
    if (banner && banner->kind == Banner::Kind::noInput) return Kind::lost(t(SK::as_in_none), t(SK::as_retry));
    const ZVAudioResolved& resolved = audio.resolved();
    const std::optional<ZVAudioDevice> input = resolved.inputDevice();
    if (!input) return Kind::ok(t(SK::as_ok_bare));
    const QString channel = t(SK::as_in_n, {{"n", inputLabel(*input, resolved.inCh[0], resolved.inCh[1] >= 1)}});
    return Kind::ok(t(SK::as_ok_mic, {{"dev", input->name}, {"ch", channel}}));
}

Kind ArtistSettingsView::phonesStatus(const PerformerAudio& audio, const L10n& t) {
    if (audio.recording()) return Kind::locked(t(SK::as_locked));
    using Banner = PerformerAudio::Banner;
    const std::optional<Banner> banner = audio.banner();
    if (banner && banner->kind == Banner::Kind::lost)
        return Kind::lost(t(SK::as_lost_out, {{"dev", banner->name}}), t(SK::as_retry));
    if (banner && banner->kind == Banner::Kind::noDevice) return Kind::lost(t(SK::as_lost_out_none), t(SK::as_retry));
    const ZVAudioResolved& resolved = audio.resolved();
    if (!resolved.device || resolved.device->outputs() == 0) return Kind::ok(t(SK::as_ok_bare));
    const QString channel =
        t(SK::as_out_n, {{"n", outputLabel(*resolved.device, resolved.outCh[0], resolved.outCh[1] >= 1)}});
    return Kind::ok(t(SK::as_ok, {{"dev", resolved.device->name}, {"ch", channel}}));
}

ArtistSettingsView::NowText ArtistSettingsView::nowText(const PerformerAudio& audio, bool numbers, const L10n& t) {
    const std::optional<ZVAudioNow> now = audio.fact();
    if (!now) return {t(!audio.active() && !audio.engineFailed() ? SK::as_now_none : SK::as_now_down), false};
    const AudioDevices all = allDevices(audio);
    const ZVAudioChoice& choice = audio.choice();
    const std::optional<ZVAudioDevice> output = deviceWith(all, now->outUID);
    const QString outputName =
        !now->outUID && !choice.deviceName ? kDash : ZVDeviceName::human(now->outUID, all, choice.deviceName);
    QStringList parts;
    const auto inputPart = [&](const std::optional<ZVAudioDevice>& device) {
        if (device && device->inputs() > 0)
            parts << t(SK::as_in_n, {{"n", inputLabel(*device, first(now->inCh), paired(now->inCh))}});
    };
    if (!now->inUID || now->inUID == now->outUID) {
        parts << outputName;
        inputPart(output);
    } else {
        parts << ZVDeviceName::human(now->inUID, all, choice.inputName);
        inputPart(deviceWith(all, now->inUID));
        parts << outputName;
    }
    if (output && output->outputs() > 0)
        parts << t(SK::as_out_n, {{"n", outputLabel(*output, first(now->outCh), paired(now->outCh))}});
    if (numbers && now->bufferFrames > 0 && now->sampleRate > 0) {
        parts << t(SK::as_now_buf, {{"n", QString::number(*now->bufferFrames)},
                                    {"ms", number(*now->bufferFrames * 1000.0 / *now->sampleRate, t)}});
    }
    return {parts.join(kDot), true};
}

QString ArtistSettingsView::gainText(double db, const L10n& t) {
    const double rounded = std::round(db * 10) / 10;
    QString digits = QString::asprintf("%.1f", std::abs(rounded));
    if (usesDecimalComma(t.lang())) digits.replace('.', ',');
    const QString sign = rounded < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    return t(SK::as_gain_db, {{"db", sign + digits}});
}

std::optional<ArtistSettingsView::TalkMicChoice> ArtistSettingsView::talkMicChoice(const PerformerAudio& audio,
                                                                                   const L10n& t) {
    const std::optional<ZVAudioDevice> device = audio.talkEffectiveDevice();
    if (!device || device->inputs() == 0 || audio.talkMissing()) return std::nullopt;
    const ZVAudioResolved& resolved = audio.resolved();
    const int recordFirst = resolved.inCh[0];
    const bool pair = resolved.inCh[1] > 0;
    const std::optional<ZVAudioDevice> input = resolved.inputDevice();
    const bool same = input && input->uid == device->uid;
    const bool sameOption = same && !pair;
    TalkMicChoice choice;
    if (sameOption) choice.opts.emplace_back(0, t(AK::au_r290_same_rec));
    for (int channel = 1; channel <= device->inputs(); ++channel) {
        if (same && pair && (channel == recordFirst || channel == recordFirst + 1)) continue;
        if (sameOption && channel == recordFirst) continue;
        choice.opts.emplace_back(channel,
                                 t(SK::as_in_n, {{"n", ZVAudioSetup::channelLabel(channel, device->inputNames)}}));
    }
    const int talkCh = audio.talkEffectiveCh();
    choice.value = sameOption && talkCh == recordFirst
                       ? t(AK::au_r290_same_rec)
                       : t(SK::as_in_n, {{"n", ZVAudioSetup::channelLabel(talkCh, device->inputNames)}});
    return choice;
}

QString ArtistSettingsView::talkMicValue(const PerformerAudio& audio, const L10n& t) {
    if (const std::optional<TalkMicChoice> choice = talkMicChoice(audio, t)) return choice->value;
    // Channels count from 1: without any input there is no channel to name, and the placeholder says so as the
    // input and output pickers' do without a device.
    const int channel = audio.talkEffectiveCh();
    return channel >= 1 ? t(SK::as_in_n, {{"n", QString::number(channel)}}) : kDash;
}

std::optional<ZVStereoReading> ArtistSettingsView::talkReading(const PerformerAudio& audio, ArtistSettingsState& state,
                                                               bool staticRendering) {
    const ZVAudioResolved& resolved = audio.resolved();
    if (resolved.talkUID) {
        if (staticRendering) return state.staticTalk();
        return state.talkCatch.read([&audio]() -> std::optional<ZVStereoReading> {
            const std::optional<ZVAudioNow> now = audio.fact();
            if (!now || !now->talkPeak || !now->talkRMS || !(*now->talkPeak > 0.00001)) return std::nullopt;
            const double peak = 20 * std::log10(*now->talkPeak);
            const double rms = 20 * std::log10(std::max(*now->talkRMS, 0.00001));
            return ZVStereoReading(ZVMeterReading(peak, rms, peak, *now->talkPeak >= 1));
        });
    }
    const std::optional<ZVStereoReading> input = staticRendering ? state.staticStereo() : state.micStereoPeak();
    if (!input) return std::nullopt;
    const double gain = audio.choice().talkGainDB;
    const ZVMeterReading& left = input->left;
    const double peak = ZVAudioChoice::afterTalkGain(left.peakDB, gain);
    return ZVStereoReading(ZVMeterReading(peak, ZVAudioChoice::afterTalkGain(left.rmsDB, gain),
                                          ZVAudioChoice::afterTalkGain(left.holdDB, gain), peak >= 0 || left.clip));
}

// ---- The tab

std::vector<QWidget*> ArtistSettingsView::sound() {
    return {devicesSection(), channelsCard(), talkbackCard()};
}

QWidget* ArtistSettingsView::devicesSection() {
    using Pop = ZVSettingsDevicesCard::Pop;
    const L10n strings = t();
    auto* card = new ZVSettingsDevicesCard({
        .strings = {text(AK::au_r990_devices), text(AK::au_r990_out), text(AK::au_r990_in), text(AK::au_r990_buffer),
                    text(AK::au_r990_latency), text(AK::au_r990_revert), text(AK::au_r990_apply),
                    text(AK::au_r290_talkdev),
                    [this](int n) { return t()(AK::au_buffer_n, {{"n", QString::number(n)}}); }},
        .out = Live<Pop>([this] {
            const std::optional<QString> uid = audio_.form().draft().out;
            return devicePop(audio_, uid, audio_.devices(), t()(AK::au_no_device), savedName(audio_, uid), t());
        }),
        .inp = Live<Pop>([this] {
            const std::optional<QString> uid = audio_.form().draft().inp;
            return devicePop(audio_, uid, audio_.inputDevices(), t()(AK::au_input_none), savedName(audio_, uid), t());
        }),
        .talk = Live<std::optional<Pop>>(
            [this] { return std::optional(talkDevicePop(audio_, audio_.form().draft().talk, t())); }),
        .buffer = Live<int>([this] { return audio_.form().draft().buffer; }),
        .sizes = Live<std::vector<int>>([this] { return audio_.formBufferSizes(); }),
        .latency =
            [this] {
                const std::optional<ZVDevicesLatency> latency = audio_.formLatency();
                return latency ? latencyText(*latency, t()) : kDash;
            },
        .hint = [this] { return devicesHint(audio_, t()); },
        .clean = Live<bool>([this] { return audio_.form().clean(); }),
        .enabled = Live<bool>([this] { return !audio_.recording(); }),
        .pickOut =
            [this](const std::optional<QString>& id) {
                if (id) audio_.formSetOut(*id);
            },
        .pickIn =
            [this](const std::optional<QString>& id) {
                if (id) audio_.formSetInp(*id);
            },
        .pickTalk = [this](const std::optional<QString>& id) { audio_.formSetTalk(id); },
        .pickBuffer = [this](int frames) { audio_.formSetBuffer(frames); },
        .revert = [this] { audio_.formRevert(); },
        .apply = [this] { static_cast<void>(audio_.formApply()); },
    });
    auto* locked = new ZVSettingsLockable([this] { return audio_.recording(); }, {card});

    const auto failedField = [this] {
        const std::shared_ptr<PerformerAudio::Feedback> feedback = audio_.feedback();
        if (!feedback) return false;
        return std::ranges::any_of(kDeviceFields,
                                   [&](Field field) { return feedback->phase(field) == ZVApplyPhase::failed; });
    };
    const Kind idle = Kind::idle({});
    auto* status = shownWhen([this, failedField] { return audio_.recording() || failedField(); },
                             new ZVSettingsStatus(
                                 [this, idle] {
                                     if (audio_.recording()) return Kind::locked(t()(SK::as_locked));
                                     return applyStatus(audio_, kDeviceFields, idle, t());
                                 },
                                 [this, idle] {
                                     if (audio_.recording()) return;
                                     // The fallback's line retries the search; a failed apply's retries the apply.
                                     if (applyStatus(audio_, kDeviceFields, idle, t()) == idle) {
                                         st_.retry();
                                     } else if (const auto feedback = audio_.feedback()) {
                                         feedback->retry();
                                     }
                                 }));
    return box(column({.spacing = 8}, {locked, status}));
}

QWidget* ArtistSettingsView::mark(Field field) {
    return new ZVApplyMark(
        [this, field]() -> std::optional<ZVApplyMark::State> {
            const std::shared_ptr<PerformerAudio::Feedback> feedback = audio_.feedback();
            if (!feedback) return std::nullopt;
            const std::optional<ZVApplyPhase> phase = feedback->phase(field);
            if (!phase) return std::nullopt;
            switch (*phase) {
            case ZVApplyPhase::applying: return ZVApplyMark::State::applying;
            case ZVApplyPhase::applied: return ZVApplyMark::State::applied;
            case ZVApplyPhase::failed: return ZVApplyMark::State::failed;
            }
            return std::nullopt;
        },
        [this, field] {
            const std::shared_ptr<PerformerAudio::Feedback> feedback = audio_.feedback();
            const std::optional<ZVApplyPhase> phase = feedback ? feedback->phase(field) : std::nullopt;
            if (phase == ZVApplyPhase::applying) return t()(SK::as_applying);
            if (phase == ZVApplyPhase::applied) return t()(SK::as_applied);
            if (phase == ZVApplyPhase::failed) return t()(SK::as_apply_failed);
            return QString();
        });
}

QWidget* ArtistSettingsView::channelsCard() {
    auto* rows = new ZVSettingsLockable([this] { return audio_.recording(); },
                                        {listenRow(), outputRow(), recordRow(), new ZVSettingsRow("", {inputMeter()}),
                                         monitorRow(), speakerHint(), talkMicRow(), talkMicMissing()});
    return new ZVSettingsCard({.title = text(AK::au_r990_channels)}, {rows});
}

bool ArtistSettingsView::inputIsStereo() const {
    return audio_.resolved().inCh[1] > 0;
}

bool ArtistSettingsView::monitorsInput() const {
    const ZVAudioChoice& choice = audio_.choice();
    return choice.inMonitorChoice.value_or(!choice.listenSpeakers);
}

bool ArtistSettingsView::listensOnSpeakers() const {
    return audio_.choice().listenSpeakers;
}

QWidget* ArtistSettingsView::listenRow() {
    return new ZVSettingsRow(text(AK::au_r290_listen),
                             {new ZVSettingsSegment(text(AK::au_r290_listen),
                                                    Binding<bool>{[this] { return listensOnSpeakers(); },
                                                                  [this](bool on) { audio_.setListen(on); }},
                                                    {{false, text(AK::au_r290_hp)}, {true, text(AK::au_r290_spk)}})});
}

QWidget* ArtistSettingsView::outputRow() {
    auto* output = outputPopup();
    auto* test = testButton();
    return new ZVSettingsRow(text(AK::au_r290_output), {output, mark(Field::output), test});
}

QWidget* ArtistSettingsView::outputPopup() {
    return new ZVSettingsPopup<int>({
        .label = text(SK::as_output),
        .value =
            [this] {
                const ZVAudioResolved& resolved = audio_.resolved();
                const std::optional<ZVAudioDevice>& device = resolved.device;
                if (!device || device->outputs() == 0) return kDash;
                return t()(SK::as_out_n, {{"n", outputLabel(*device, resolved.outCh[0], resolved.outCh[1] >= 1)}});
            },
        .options =
            [this] {
                ZVSettingsPopup<int>::Entries entries;
                const std::optional<ZVAudioDevice>& device = audio_.resolved().device;
                if (!device || device->outputs() == 0) return ZVSettingsPopup<int>::Entries{{1, kDash}};
                for (const int pair : ZVAudioSetup::outputPairs(*device))
                    entries.emplace_back(pair, t()(SK::as_out_n, {{"n", outputLabel(*device, pair, true)}}));
                return entries;
            },
        .pick =
            [this](int pair) {
                const std::optional<ZVAudioDevice>& device = audio_.resolved().device;
                if (device && device->outputs() > 0) audio_.setOutput(pair);
            },
        .width = ZVSettingsMetrics::popupSmall,
        .enabled =
            [this] {
                const ZVAudioResolved& resolved = audio_.resolved();
                return !audio_.recording() && resolved.device && resolved.device->outputs() > 0 &&
                       resolved.state.isOk();
            },
    });
}

QWidget* ArtistSettingsView::testButton() {
    return new ZVSettingsButton({.title = [this] { return t()(st_.testing() ? SK::as_testing : SK::as_test); },
                                 .action = [this] { st_.testSound(); },
                                 .enabled = [this] { return !st_.testing() && audio_.resolved().device.has_value(); }});
}

QWidget* ArtistSettingsView::recordRow() {
    auto* input = inputPopup();
    auto* mono = shownWhen(
        [this] { return audio_.resolved().inputDevice().has_value(); },
        (new Label([this] { return t()(inputIsStereo() ? SK::as_stereo : SK::as_mono); }, {12}, ZVVantrell::textDim))
            ->fixed());
    return new ZVSettingsRow(text(AK::au_r290_record), {input, mark(Field::input), mono});
}

QWidget* ArtistSettingsView::inputPopup() {
    return new ZVSettingsPopup<InPick>({
        .label = text(SK::as_input),
        .value =
            [this] {
                const ZVAudioResolved& resolved = audio_.resolved();
                const std::optional<ZVAudioDevice> device = resolved.inputDevice();
                if (!device || device->inputs() == 0) return kDash;
                return t()(SK::as_in_n, {{"n", inputLabel(*device, resolved.inCh[0], resolved.inCh[1] >= 1)}});
            },
        .options =
            [this] {
                ZVSettingsPopup<InPick>::Entries entries;
                const std::optional<ZVAudioDevice> device = audio_.resolved().inputDevice();
                if (!device || device->inputs() == 0)
                    return ZVSettingsPopup<InPick>::Entries{{InPick{1, false}, kDash}};
                for (const ZVAudioSetup::InputOption& option : ZVAudioSetup::inputOptions(*device))
                    entries.emplace_back(InPick{option.first, option.stereo},
                                         t()(SK::as_in_n, {{"n", inputLabel(*device, option.first, option.stereo)}}));
                return entries;
            },
        .pick =
            [this](InPick pick) {
                const std::optional<ZVAudioDevice> device = audio_.resolved().inputDevice();
                if (device && device->inputs() > 0) audio_.setInput(pick.first, pick.stereo);
            },
        .width = ZVSettingsMetrics::popupSmall,
        .enabled =
            [this] {
                const ZVAudioResolved& resolved = audio_.resolved();
                const std::optional<ZVAudioDevice> device = resolved.inputDevice();
                return !audio_.recording() && device && device->inputs() > 0 && resolved.inState.isOk();
            },
    });
}

QWidget* ArtistSettingsView::inputMeter() {
    // The meter's reading comes at the ticker's pace, not through observation.
    Observable<std::optional<ZVStereoReading>>* reading = new Observable<std::optional<ZVStereoReading>>();
    auto* meter =
        new ZVSettingsStereoMeter([reading] { return reading->get(); }, 240, [this] { return !inputIsStereo(); });
    QObject::connect(meter, &QObject::destroyed, [reading] { delete reading; });
    live(
        meter, [this, reading] { *reading = staticRendering() ? st_.staticStereo.peek() : st_.micStereoPeak(); },
        false);
    observe(meter, [this, reading] {
        if (staticRendering()) *reading = st_.staticStereo();
    });
    return meter;
}

QWidget* ArtistSettingsView::monitorRow() {
    const auto monitoring = [this] { return monitorsInput(); };
    auto* monitorCheck = new ZVSettingsCheck(
        text(AK::au_r290_inmon), Binding<bool>{monitoring, [this](bool on) { audio_.setInMonitor(on); }}, true, false);
    auto* inGain = new ZVSettingsGainSlider(
        {.label = text(AK::au_r290_inmon_aria),
         .db = {[this] { return audio_.choice().inGainDB; }, [this](double db) { audio_.setInGain(db); }},
         .lowest = -20,
         .highest = 20,
         .valueText = [this] { return gainText(audio_.choice().inGainDB, t()); }});
    // Without monitoring the gain does nothing: it is dimmed and cannot be moved.
    inGain->setDisabledOpacity(0.4);
    for (View* part : inGain->findChildren<View*>()) part->setDisabledOpacity(0.4);
    enabledWhen(monitoring, inGain);
    return new ZVSettingsRow(text(AK::au_r290_inmon), {monitorCheck, inGain});
}

QWidget* ArtistSettingsView::speakerHint() {
    return shownWhen([this] { return listensOnSpeakers() && !monitorsInput(); },
                     new ZVSettingsRow("", {new ZVSettingsHint(text(AK::au_r290_inmon_spk))}));
}

QWidget* ArtistSettingsView::talkMicRow() {
    auto* talkMic = new ZVSettingsPopup<int>({
        .label = text(AK::au_r290_tbmic),
        .value = [this] { return talkMicValue(audio_, t()); },
        .options =
            [this] {
                const std::optional<TalkMicChoice> choice = talkMicChoice(audio_, t());
                return choice ? choice->opts : ZVSettingsPopup<int>::Entries{{1, kDash}};
            },
        .pick =
            [this](int channel) {
                if (!talkMicChoice(audio_, t())) return;
                if (channel == 0) {
                    audio_.setTalkSameAsRecord();
                } else {
                    audio_.setTalkInput(channel);
                }
            },
        .width = 200,
        .enabled =
            [this] {
                const std::optional<TalkMicChoice> choice = talkMicChoice(audio_, t());
                return choice && !audio_.recording() && !choice->opts.empty();
            },
    });
    return new ZVSettingsRow(text(AK::au_r290_tbmic), {talkMic, mark(Field::talkInput)});
}

QWidget* ArtistSettingsView::talkMicMissing() {
    return shownWhen([this] { return audio_.talkMissing().has_value(); }, new ZVSettingsWarnBox([this] {
                         return t()(SK::as_tb_lost, {{"dev", audio_.talkMissing().value_or(QString())}});
                     }));
}

QWidget* ArtistSettingsView::talkbackCard() {
    auto* reading = new Observable<std::optional<ZVStereoReading>>();
    auto* slider = new ZVSettingsGainSlider({.label = text(SK::as_tb_gain),
                                             .db = {[this] { return trimClamp(audio_.choice().talkGainDB); },
                                                    [this](double db) { audio_.setTalkGain(trimClamp(db)); }},
                                             .lowest = trimLow,
                                             .highest = trimHigh,
                                             .valueText = [this] { return gainText(audio_.choice().talkGainDB, t()); },
                                             .reading = [reading] { return reading->get(); },
                                             .showMeter = true});
    QObject::connect(slider, &QObject::destroyed, [reading] { delete reading; });
    const auto refresh = [this, reading] {
        *reading = audio_.talkMissing() ? std::nullopt : talkReading(audio_, st_, staticRendering());
    };
    live(slider, refresh, false);
    enabledWhen([this] { return !audio_.talkMissing().has_value(); }, slider);
    auto* locked = new ZVSettingsLockable([this] { return audio_.recording(); },
                                          {new ZVSettingsRow(text(SK::as_tb_gain), {slider})});
    return new ZVSettingsCard({.title = text(SK::as_tb), .help = text(SK::as_tb_hint)}, {locked});
}

} // namespace zv
