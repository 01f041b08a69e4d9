#include "session/backend/engine_mapping.h"

#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zv::EngineMapping {
namespace {

namespace Event = SessionEvents;

template <class Number>
std::optional<Number> ifAtLeast(Number value, std::type_identity_t<Number> least) {
    return value >= least ? std::optional(value) : std::nullopt;
}

template <class Number>
std::optional<Number> ifWithin(Number value, std::type_identity_t<Number> least, std::type_identity_t<Number> most) {
    return value <= most ? ifAtLeast(value, least) : std::nullopt;
}

std::optional<double> ifTempo(double bpm) {
    return ifWithin(bpm, 20, 400);
}

/// The shortest text that reads back as the same number.
std::string levelText(double level) {
    constexpr double kSmallestPlain = 0.0001;
    const bool plain = level == 0 || level >= kSmallestPlain;
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.begin(), digits.end(), level,
                                       plain ? std::chars_format::fixed : std::chars_format::scientific);
    const std::string text(digits.begin(), written.ptr);
    return plain && text.find('.') == std::string::npos ? text + ".0" : text;
}

std::string textOf(const ParamValue& given) {
    if (const auto level = given.asLevel()) return levelText(*level);
    if (const auto flag = given.asFlag()) return *flag ? "on" : "off";
    if (const auto choice = given.asChoice()) return choice->toStdString();
    return std::to_string(given.asInteger().value_or(0));
}

std::vector<SessionEvent> paramEvents(const zv_pce& event, double now) {
    const zv_pdef* definition = zv_pc_table(event.param);
    const auto changed = value(event.pval);
    if (!definition || !changed) return {};
    const Party writer = event.pval.writer == zv_pwriter::producer ? Party::producer : Party::performer;
    return {Event::Param{fromUtf8(definition->name), *changed, writer, now}};
}

std::vector<SessionEvent> takeFillEvents(const zv_pce& event) {
    const auto state = takeFillStateFrom(event.second);
    if (!state) return {};
    return {Event::TakeFill{event.first, *state, ifWithin(event.third, 0, 100)}};
}

BlackBoxStorage storage(const zv_pc_snap& snapshot) {
    const auto bytes = [](std::int64_t megabytes) { return std::max<std::int64_t>(0, megabytes) * 1'000'000; };
    return {bytes(snapshot.bb_used_mb), bytes(snapshot.bb_clearable_mb), std::max(0, snapshot.bb_pending)};
}

MeterPoint pointOf(const zv_meter_snap::Point& point) {
    if (!point.present) return {};
    const auto channel = [&levels = point.levels](std::size_t index) {
        return MeterLevel{levels.peakDb[index], levels.heldDb[index], levels.rmsDb[index], levels.clip[index]};
    };
    return {true, point.stale, channel(0), channel(point.channels >= 2 ? 1 : 0)};
}

} // namespace

std::vector<CoreParam> coreTable() {
    std::vector<CoreParam> table;
    for (std::uint32_t index = 0; index < zv_pc_table_n(); ++index) {
        const zv_pdef& definition = *zv_pc_table(index);
        CoreParam entry{.key = fromUtf8(definition.name), .initial = value(initialValue(static_cast<Param>(index)))};
        if (definition.writableBy(zv_pwriter::performer)) entry.writers.insert(Party::performer);
        if (definition.writableBy(zv_pwriter::producer)) entry.writers.insert(Party::producer);
        table.push_back(std::move(entry));
    }
    return table;
}

std::optional<ParamValue> value(const zv_pval& stored) {
    switch (stored.kind) {
    case zv_pkind::level: return ParamValue::level(stored.level);
    case zv_pkind::flag: return ParamValue::flag(stored.flag);
    case zv_pkind::choice: return ParamValue::choice(fromUtf8(stored.choice));
    case zv_pkind::integer: return ParamValue::integer(stored.integer);
    }
    return std::nullopt;
}

std::string initParams(const EngineMix& mix) {
    std::string lines;
    for (const auto& [key, entry] : mix) {
        if (!lines.empty()) lines += '\n';
        lines += key.toStdString() + '=' + textOf(entry.value) + '@' + rawValue(entry.by).toStdString();
    }
    return lines;
}

std::vector<SessionEvent> map(const zv_pce& event, double now, const std::function<QString()>& lyrics,
                              const std::function<Notebook()>& notes) {
    using Kind = zv_pce::Kind;
    switch (event.kind) {
    case Kind::param: return paramEvents(event, now);
    case Kind::welcome:
        if (event.text.empty()) return {Event::ProducerJoined{}};
        return {Event::Session{fromUtf8(event.text)}, Event::ProducerJoined{}};
    case Kind::bye: return {Event::ProducerLeft{}};
    case Kind::name: return {Event::Session{fromUtf8(event.text)}};
    case Kind::recordingOn: return {Event::RecordingStarted{event.first}};
    case Kind::recordingOff: return {Event::RecordingStopped{event.first}};
    case Kind::saved: return {Event::TakeSaved{event.first, event.second}};
    case Kind::today: return {Event::TakesToday{event.first}};
    case Kind::lyrics: return {Event::Lyrics{Lyrics::parse(lyrics())}};
    case Kind::studio: return {}; // the poll reads them
    case Kind::notebook: return {Event::Notes{notes()}};
    case Kind::takeFill: return takeFillEvents(event);
    }
    return {};
}

std::vector<SessionEvent> states(const zv_pc_snap& snapshot, const StudioValues& studio, bool withoutInput) {
    return {
        Event::Seal{seal(snapshot.seal_state, snapshot.seal_code)},
        Event::Linked{snapshot.anchored || snapshot.stat_no_welcome},
        Event::Link{snapshot.weak ? LinkQuality::weak : LinkQuality::good},
        Event::WifiStall{snapshot.stall},
        Event::EngineRtt{ifAtLeast(snapshot.link_rtt, 0)},
        Event::Troubles{troubles(snapshot.flags, snapshot.agg_missing, withoutInput)},
        Event::Storage{storage(snapshot)},
        Event::ProducerTalking{snapshot.p_talking},
        Event::Format{format(snapshot.card_rate, snapshot.bpm, studio)},
    };
}

SealState seal(zv_seal_state state, int code) {
    constexpr int kLargestCode = 9999;
    switch (state) {
    case zv_seal_state::sealed:
        return ifWithin(code, 0, kLargestCode) ? SealState::secured(code) : SealState{SealState::Kind::waiting};
    case zv_seal_state::waiting: return {SealState::Kind::waiting};
    case zv_seal_state::mismatch: return {SealState::Kind::mismatch};
    case zv_seal_state::off: break;
    }
    return {};
}

Troubles troubles(std::uint32_t flags, int missingDevices, bool withoutInput) {
    constexpr std::pair<snap_flag::Bit, Trouble> kMeanings[] = {
        {snap_flag::inputSilent, Trouble::inputSilent},     {snap_flag::noMicrophone, Trouble::noMic},
        {snap_flag::ioStalled, Trouble::ioStalled},         {snap_flag::littleDiskSpace, Trouble::lowDisk},
        {snap_flag::blackboxError, Trouble::blackBoxError}, {snap_flag::blackboxAtLimit, Trouble::blackBoxFull},
        {snap_flag::belowFloor, Trouble::bbSpace},
    };
    Troubles present;
    for (const auto& [bit, trouble] : kMeanings) {
        if (flags & bit) present.insert(trouble);
    }
    // A recording input of its own that went leaves the card running on the output alone, so no stall is seen; the
    // engine records zeros and sends them, as with no microphone at all.
    if (missingDevices & agg_gone::input) present.insert(Trouble::noMic);
    // So does a card that runs on its output alone from the start, as once its recording input has gone.
    if (withoutInput) present.insert(Trouble::noMic);
    return present;
}

std::optional<SessionFormat> format(std::uint32_t cardSR, double gridBPM, const StudioValues& studio) {
    const auto [studioRate, bits, tempoTenths] = studio.value_or(std::array<std::int64_t, 3>{});
    const std::int64_t rate = studioRate > 0 ? studioRate : cardSR;
    if (rate == 0) return std::nullopt;
    return SessionFormat{rate, ifTempo(studio ? static_cast<double>(tempoTenths) / 10 : gridBPM),
                         ifWithin(bits, 1, 64)};
}

DIRuzozoStats stats(const zv_pc_snap& snapshot, const std::optional<QString>& via) {
    return {
        .marginMs = snapshot.live ? ifAtLeast(snapshot.margin_ms, 0) : std::nullopt,
        .sampleRate = ifAtLeast(snapshot.card_rate, 1),
        .bufferFrames = ifAtLeast(snapshot.card_buffer, 1),
        .takeLate = ifAtLeast(snapshot.take_late, 0),
        .node = via == QString() ? std::nullopt : via,
        .transport = static_cast<int>(snapshot.path),
        .rxBytes = snapshot.rx_bytes,
        .txBytes = snapshot.tx_bytes,
        .resendBlocks = ifAtLeast(snapshot.rs_blocks, 0),
        .plcPackets = ifAtLeast(snapshot.concealed_packets, 0),
    };
}

MeterFrame frame(const zv_meter_snap& snapshot) {
    const auto& points = snapshot.points;
    const int bands = std::clamp(snapshot.spectrumBands, 0, static_cast<int>(snapshot.spectrum.size()));
    const float reduction = snapshot.gainReductionDb;
    return {
        .micPre = pointOf(points[0]),
        .mic = pointOf(points[1]),
        .minus = pointOf(points[2]),
        .voice = pointOf(points[3]),
        .click = pointOf(points[4]),
        .talk = pointOf(points[5]),
        .simple = static_cast<SimpleLevel>(
            ifWithin(static_cast<int>(snapshot.inputState), 0, static_cast<int>(SimpleLevel::loud)).value_or(0)),
        .muted = snapshot.muted < 0 ? std::nullopt : std::optional(snapshot.muted != 0),
        .grDB = reduction >= 0 && std::isfinite(reduction) ? reduction : 0,
        .spectrum = {snapshot.spectrum.begin(), snapshot.spectrum.begin() + bands},
    };
}

Notebook notebook(zv_pc* engine) {
    constexpr std::size_t kMostTabs = 64;
    const zv_ntread read = zv_pc_nt_read(engine, kMostTabs);
    Notebook book{.shown = read.shownTab, .producerTakesTabs = read.producerSpeaksVersion2};
    for (const zv_ntpage& tab : read.tabs)
        book.tabs.push_back(
            {tab.id, fromUtf8(tab.name), fromUtf8(tab.text), ZVNoteFormat::parse(fromUtf8(tab.format))});
    return book;
}

} // namespace zv::EngineMapping
