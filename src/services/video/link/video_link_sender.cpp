// What the link sends: the source, and how far it yields to the take.

#include "runtime/numbers.h"
#include "services/talk/webrtc/video_channel.h"
#include "services/video/core/h264_level.h"
#include "services/video/link/video_link.h"

#include <cmath>

namespace zv {
namespace {

constexpr int kCameraFps = 30;
constexpr int kScreenFps = 15;
constexpr double kIdleSeconds = 2;
constexpr double kSameCeilingKbps = 0.5;

VideoChannel::Source screenFor(int h264Level) {
    return {.screen = true, .height = zvv_share_height(h264Level), .fps = kScreenFps};
}

} // namespace

void ZVVideoLink::applySource() {
    const bool screen = localSharesScreen();
    if (!channel_ || !channel_->hasTransceiver() || screen == shareHeight_.has_value()) return;
    const auto source = screen ? screenFor(channel_->sendH264Level()) : VideoChannel::Source{};
    channel_->setSource(source);
    shareHeight_ = screen ? std::optional(source.height) : std::nullopt;
    applied_.reset();
    write("источник видео: " +
          (screen ? formatText("экран (до %d×%d, 15 к/с)", source.width(), source.height) : "камера"));
}

void ZVVideoLink::checkShareLevel() {
    if (!shareHeight_) return;
    const int level = channel_->sendH264Level();
    const VideoChannel::Source source = screenFor(level);
    if (source.height == *shareHeight_) return;
    channel_->setSource(source);
    shareHeight_ = source.height;
    const QString reason =
        level < 0 ? "кодек без уровня H.264" : formatText("уровень H.264 собеседника %d.%d", level / 10, level % 10);
    write(formatText("показ экрана: %s → холст %d×%d", qUtf8Printable(reason), source.width(), source.height));
}

int ZVVideoLink::yieldStep(zvv_yin figures) {
    figures.idle = ownVideoIsIdle(figures.t);
    const bool wasIdle = yield_.idle;
    const std::uint64_t startsBefore = yield_.starts;
    const int levelBefore = decision_.level;
    const bool changed = zvv_yield_step(yield_, figures, decision_);
    if (forcedLevel_) return *forcedLevel_;

    if (figures.idle != wasIdle) logIdleChange(figures.idle, yield_.starts != startsBefore);
    const bool newLevel = decision_.level != levelBefore;
    if (newLevel) logLevelChange(figures);
    if (changed) applySender(false);
    if (newLevel) sendState();
    return decision_.level;
}

bool ZVVideoLink::ownVideoIsIdle(double now) {
    if (!local_) return true;
    if (const auto frames = local_->framesCaptured(); frames != localFrames_) {
        localFrames_ = frames;
        localFrameTime_ = now;
    }
    return !localSends() || localFrames_ == 0 || now - localFrameTime_ > kIdleSeconds;
}

void ZVVideoLink::logIdleChange(bool idle, bool started) const {
    QString what = idle ? "своё видео не шлётся — ступень стоит (не мерим)" : "видео снова шлётся";
    if (started) {
        what = formatText("старт после простоя — потолок %.0f кбит/с, ступень %s", decision_.max_kbps,
                          zvv_level_name(decision_.level));
    }
    write("правило: " + what);
}

void ZVVideoLink::logLevelChange(const zvv_yin& figures) const {
    write(formatText("правило: → %s, потолок %.0f кбит/с (очередь TAKE %.0f мс, rtt %.0f мс, база rtt %.0f, "
                     "поздних TAKE %lld, признаки 0x%x)",
                     zvv_level_name(decision_.level), decision_.max_kbps, figures.q_ms, figures.rtt_ms,
                     zvv_yield_rtt_base(yield_, figures.t), static_cast<long long>(figures.late), decision_.why));
}

ZVVideoLink::SenderSettings ZVVideoLink::wantedSettings() const {
    const zvv_ycfg& config = yield_.c;
    const int level = levelInForce();
    double kbps = forcedLevel_ ? config.kbps[level] : decision_.max_kbps;
    if (kbps <= 0) kbps = config.kbps[2]; // WebRTC wants a ceiling even for a paused encoding.
    return {.active = localSends() && level != kYieldPaused,
            .level = level,
            .kbps = capKbps_ > 0 ? capKbps_ : kbps,
            .scale = forcedLevel_ ? config.scale[level] : decision_.scale};
}

void ZVVideoLink::applySender(bool force) {
    if (!channel_) return;
    const SenderSettings wanted = wantedSettings();
    const bool sameStep = !force && applied_ && applied_->active == wanted.active && applied_->level == wanted.level &&
                          applied_->scale == wanted.scale;
    if (sameStep && std::abs(applied_->kbps - wanted.kbps) < kSameCeilingKbps) return;

    const bool screen = localSharesScreen();
    const bool taken = channel_->setEncoding({.active = wanted.active,
                                              .maxBitsPerSecond = saturate<int>(wanted.kbps * 1000),
                                              .maxFps = screen ? kScreenFps : kCameraFps,
                                              .scaleDown = wanted.scale,
                                              .keepResolution = isArtist() || screen || keepsResolution_});
    applied_ = taken ? std::optional(wanted) : std::nullopt;
    if (!taken || (sameStep && !forcedLevel_)) return;
    write(formatText("ступень %s (%s), кадры %s, потолок %.0f кбит/с, разрешение /%.2f", zvv_level_name(wanted.level),
                     forcedLevel_ ? "вручную" : "правило", wanted.active ? "идут" : "НЕ идут", wanted.kbps,
                     wanted.scale));
}

void ZVVideoLink::forceYieldLevel(int level) {
    forcedLevel_ = level >= 0 && level <= kYieldPaused ? std::optional(level) : std::nullopt;
    applySender(true);
    sendState();
}

void ZVVideoLink::testCapSendKbps(double kbps) {
    capKbps_ = kbps;
    applySender(true);
}

void ZVVideoLink::testKeepResolution() {
    keepsResolution_ = true;
    applySender(true);
}

} // namespace zv
