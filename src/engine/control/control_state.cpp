// The application's side of the CONTROL state, and the life of the link.

#include "engine/control/control_state.h"

#include "engine/control/preset.h"
#include "engine/util/cycle_code.h"

namespace zv {
namespace {

constexpr std::size_t kMaxQueuedEvents = 512;
constexpr double kSpectrumRequestSeconds = 3;

} // namespace

ControlState::ControlState(Sender sender, zv_log* log) : sender_(std::move(sender)), log_(log) {
    for (std::size_t index = 0; index < kParamCount; ++index) values_[index] = initialValue(static_cast<Param>(index));
    zv_nt_init(notebook_, notebook::Role::performer);
}

ZV_ROUND_CODE bool ControlState::producerWantsSpectrum(Ticks now) const noexcept {
    const Ticks requestedAt = spectrumRequestedAt_;
    return requestedAt != 0 && ticksToSeconds(ticksSince(requestedAt, now)) < kSpectrumRequestSeconds;
}

int ControlState::applyPreset(std::string_view text) {
    if (text.empty()) return 0;
    const Preset preset = parsePreset(text);
    const auto count = static_cast<int>(preset.settings.size());
    const std::lock_guard lock(mutex_);
    for (const auto& setting : preset.settings) store(setting.param, setting.value);
    zv_logf(log_, "параметры: состояние экрана в новое ядро — %d: %s%s", count, preset.summary().c_str(),
            preset.hadBadLines ? " (есть негодные строки — пропущены)" : "");
    return count;
}

zv_pval ControlState::value(Param param) const {
    const std::lock_guard lock(mutex_);
    return values_[indexOf(param)];
}

bool ControlState::setByPerformer(Param param, const zv_pval& value) {
    const auto fitted = fittedValue(param, value);
    if (!fitted || !definitionOf(param).writableBy(zv_pwriter::performer)) return false;
    const std::lock_guard lock(mutex_);
    change(param, *fitted, zv_pwriter::performer);
    unsent_.set(indexOf(param));
    return true;
}

std::optional<zv_pce> ControlState::nextEvent() {
    const std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    zv_pce event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::string ControlState::lyrics() const {
    const std::lock_guard lock(mutex_);
    return lyrics_;
}

std::optional<ControlState::StudioValues> ControlState::studio() const {
    const std::lock_guard lock(mutex_);
    return studio_;
}

int ControlState::sendSideLine(std::string_view line) {
    const std::lock_guard lock(mutex_);
    return sideChannel_.queueOutgoing(line);
}

std::optional<std::string> ControlState::nextSideLine() {
    const std::lock_guard lock(mutex_);
    return sideChannel_.takeIncoming();
}

void ControlState::onWelcome() {
    const std::lock_guard lock(mutex_);
    fullStateDue_ = true;
    linked_ = true;
    recording_ = false;
    mutes_.forgetWhatWasSent();
    awdlSent_.reset();
    zv_nt_link(notebook_, true);
    sideChannel_.setLinked(true);
    queueEvent({.kind = zv_pce::Kind::welcome, .text = producerName_});
}

void ControlState::onBye() {
    const std::lock_guard lock(mutex_);
    spectrumRequestedAt_ = 0;
    releaseTalkButton();
    linked_ = false;
    recording_ = false;
    zv_nt_link(notebook_, false);
    sideChannel_.setLinked(false);
    queueEvent({.kind = zv_pce::Kind::bye});
}

void ControlState::onLinkDown() {
    const std::lock_guard lock(mutex_);
    sideChannel_.setLinked(false);
    releaseTalkButton();
}

void ControlState::onSessionLeft() {
    const std::lock_guard lock(mutex_);
    linked_ = false;
    recording_ = false;
}

void ControlState::reportMute(std::uint64_t session, std::int64_t startTag, std::int64_t endTag) {
    const std::lock_guard lock(mutex_);
    mutes_.report(session, startTag, endTag);
}

void ControlState::reportAwdl(std::int64_t state) {
    const std::lock_guard lock(mutex_);
    awdl_ = state;
}

void ControlState::logSummary(std::uint64_t mutedFrames) const {
    const std::lock_guard lock(mutex_);
    zv_logf(log_,
            "CONTROL: запросов продюсера %llu (отклонено %llu), событий %llu, интервалов mute %zu (не влезло %u), "
            "кадров входа под mute %lu",
            counters_.requests, counters_.rejections, counters_.producerEvents, mutes_.intervals.size(),
            mutes_.overflows, mutedFrames);
}

void ControlState::store(Param param, const zv_pval& value) {
    values_[indexOf(param)] = value;
    realtime_.publish(param, value);
}

void ControlState::change(Param param, zv_pval value, zv_pwriter writer) {
    value.writer = writer;
    store(param, value);
    queueEvent({.kind = zv_pce::Kind::param, .param = static_cast<std::uint32_t>(param), .pval = std::move(value)});
}

void ControlState::queueEvent(zv_pce event) {
    if (events_.size() == kMaxQueuedEvents) {
        events_.pop_front();
        ++counters_.droppedEvents;
    }
    events_.push_back(std::move(event));
}

/// A producer that has gone can no longer let go of it, and the music would stay dimmed.
void ControlState::releaseTalkButton() {
    store(Param::tb, initialValue(Param::tb));
}

} // namespace zv
