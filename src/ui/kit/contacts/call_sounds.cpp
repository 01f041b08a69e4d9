#include "ui/kit/contacts/call_sounds.h"

#include "base/log/app_log.h"
#include "os/audio/clip_player.h"
#include "runtime/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace zv {
namespace {

constexpr const char* kResourceFolder = "ZVKit_ZVContactsKit.bundle";

bool isFile(const QString& path) {
    return QFileInfo(path).isFile();
}

} // namespace

QString rawValue(ZVCallSound sound) {
    switch (sound) {
    case ZVCallSound::ring: return "ring";
    case ZVCallSound::ringback: return "ringback";
    case ZVCallSound::busy: return "busy";
    }
    return {};
}

QString fileName(ZVCallSound sound) {
    switch (sound) {
    case ZVCallSound::ring: return "vantrell-ring-5-modern";
    case ZVCallSound::ringback: return "vantrell-ringback-A-standard";
    case ZVCallSound::busy: return "vantrell-busy-A-standard";
    }
    return {};
}

ZVCallSoundRouter::ZVCallSoundRouter(std::shared_ptr<ZVSoundPlayer> player) : player_(std::move(player)) {}

void ZVCallSoundRouter::update(const std::optional<ZVOutgoingCall>& outgoing, bool ringingIncoming) {
    if (ringingIncoming) return startLooped(ZVCallSound::ring);
    if (!outgoing) return silence();
    switch (outgoing->state) {
    case ZVCallState::calling:
    case ZVCallState::ringing: return startLooped(ZVCallSound::ringback);
    case ZVCallState::declined:
    case ZVCallState::missed:
    case ZVCallState::busy: return busyOnce(outgoing->startedAt);
    case ZVCallState::accepted:
    case ZVCallState::cancelled:
    case ZVCallState::ended: return silence();
    }
}

void ZVCallSoundRouter::silence() {
    if (!current_) return;
    current_.reset();
    player_->stop();
}

void ZVCallSoundRouter::startLooped(ZVCallSound sound) {
    if (current_ == Current{sound, true}) return;
    player_->stop();
    current_ = Current{sound, true};
    player_->play(sound, true);
}

// A call is known by when it started: the busy signal sounds once for it, and is not cut while it sounds.
void ZVCallSoundRouter::busyOnce(double startedAt) {
    if (busyPlayedFor_ == startedAt) {
        if (current_ && current_->loop) silence();
        return;
    }
    busyPlayedFor_ = startedAt;
    player_->stop();
    current_ = Current{ZVCallSound::busy, false};
    player_->play(ZVCallSound::busy, false);
}

ZVCallSoundPlayer::ZVCallSoundPlayer(std::optional<QString> overrideDirectory, std::optional<QString> resources,
                                     Log log)
    : overrideDirectory_(std::move(overrideDirectory)),
      resources_(std::move(resources)),
      log_(log ? std::move(log) : Log([](const QString& line) { ZVAppLog::line(line); })) {}

ZVCallSoundPlayer::~ZVCallSoundPlayer() = default;

const std::optional<QString>& ZVCallSoundPlayer::moduleResources() {
    static const std::optional<QString> folder = []() -> std::optional<QString> {
        QString path = resourcePath(kResourceFolder);
        if (!QFileInfo(path).isDir()) return std::nullopt;
        return path;
    }();
    return folder;
}

std::optional<QString> ZVCallSoundPlayer::url(ZVCallSound sound, const std::optional<QString>& overrideDirectory,
                                              const std::optional<QString>& resources) {
    const QString file = fileName(sound) + ".wav";
    if (overrideDirectory) {
        QString path = QDir(*overrideDirectory).filePath(file);
        if (isFile(path)) return path;
    }
    if (resources) {
        for (const QString& path : {QDir(*resources).filePath("Sounds/" + file), QDir(*resources).filePath(file)}) {
            if (isFile(path)) return path;
        }
    }
    return std::nullopt;
}

void ZVCallSoundPlayer::play(ZVCallSound sound, bool loop) {
    playing_.reset();
    std::optional<ZVWaveClip> clip;
    if (const auto path = url(sound, overrideDirectory_, resources_)) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) clip = readWave(file.readAll());
    }
    if (clip) playing_ = os::ClipPlayer::play({std::move(clip->samples), clip->sampleRate}, loop);
    if (!clip) {
        log_("звук звонка " + fileName(sound) + ".wav не найден или не читается (" + kResourceFolder + ": " +
             (resources_ ? "есть" : "нет") + ") — без звука");
    }
}

void ZVCallSoundPlayer::stop() {
    playing_.reset();
}

std::optional<ZVWaveClip> readWave(const QByteArray& bytes) {
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return std::nullopt;
    std::optional<std::pair<int, std::uint32_t>> format; // channels, rate
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = u32(at + 4);
        const qsizetype body = at + 8;
        if (size > bytes.size() - body) return std::nullopt;
        if (id == "fmt ") {
            if (size < 16 || u16(body) != 1 || u16(body + 14) != 16) return std::nullopt;
            const int channels = u16(body + 2);
            const std::uint32_t rate = u32(body + 4);
            if (channels < 1 || channels > 8 || rate < 8000 || rate > 192000) return std::nullopt;
            format = {channels, rate};
        } else if (id == "data" && format) {
            const auto [channels, rate] = *format;
            const qint64 frames = size / (2 * channels);
            if (frames == 0) return std::nullopt;
            ZVWaveClip clip{std::vector<float>(static_cast<std::size_t>(frames)), rate};
            for (qint64 frame = 0; frame < frames; ++frame) {
                float sum = 0;
                for (int channel = 0; channel < channels; ++channel) {
                    sum += static_cast<qint16>(u16(body + (frame * channels + channel) * 2)) / 32768.0f;
                }
                clip.samples[static_cast<std::size_t>(frame)] = sum / channels;
            }
            return clip;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace zv
