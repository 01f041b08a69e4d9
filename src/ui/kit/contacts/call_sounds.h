#pragma once

/// The sounds of calls: a looped ring while a call comes in, a looped ringback while our own call rings,
/// and one short busy signal when it is declined, missed or busy. The screen model asks the router after
/// every change of the calls; the router decides and the player plays. Main thread only.

#include "services/contacts/contacts_types.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

namespace os {
class ClipPlayer;
}

enum class ZVCallSound { ring, ringback, busy };

[[nodiscard]] QString rawValue(ZVCallSound sound);
/// Without the ".wav".
[[nodiscard]] QString fileName(ZVCallSound sound);

class ZVSoundPlayer {
public:
    virtual ~ZVSoundPlayer() = default;
    virtual void play(ZVCallSound sound, bool loop) = 0;
    virtual void stop() = 0;
};

class ZVCallSoundRouter {
public:
    struct Current {
        ZVCallSound sound;
        bool loop;
        bool operator==(const Current&) const = default;
    };

    explicit ZVCallSoundRouter(std::shared_ptr<ZVSoundPlayer> player);

    void update(const std::optional<ZVOutgoingCall>& outgoing, bool ringingIncoming);
    void silence();

    /// What the router last started and has not stopped; a sound played once stays named after it ended.
    [[nodiscard]] const std::optional<Current>& current() const { return current_; }

private:
    void startLooped(ZVCallSound sound);
    void busyOnce(double startedAt);

    std::optional<Current> current_;
    std::shared_ptr<ZVSoundPlayer> player_;
    std::optional<double> busyPlayedFor_;
};

/// Plays the sound files through the desktop's sound server.
class ZVCallSoundPlayer : public ZVSoundPlayer {
public:
    using Log = std::function<void(const QString&)>;

    /// `resources` is the contacts resource folder, "ZVKit_ZVContactsKit.bundle"; either may be absent.
    /// Without a log, lines go to the application log.
    ZVCallSoundPlayer(std::optional<QString> overrideDirectory, std::optional<QString> resources, Log log = {});
    ~ZVCallSoundPlayer() override;

    /// The installation's contacts resource folder, when it has one.
    [[nodiscard]] static const std::optional<QString>& moduleResources();

    /// The override directory first, then the folder's "Sounds", then the folder itself.
    [[nodiscard]] static std::optional<QString> url(ZVCallSound sound, const std::optional<QString>& overrideDirectory,
                                                    const std::optional<QString>& resources);

    void play(ZVCallSound sound, bool loop) override;
    void stop() override;

    /// Whether a sound is being played now.
    [[nodiscard]] bool playing() const { return playing_ != nullptr; }

private:
    std::unique_ptr<os::ClipPlayer> playing_;
    std::optional<QString> overrideDirectory_;
    std::optional<QString> resources_;
    Log log_;
};

/// The samples of a 16-bit PCM .wav file, mixed to one channel; none when the file is not one.
struct ZVWaveClip {
    std::vector<float> samples;
    std::uint32_t sampleRate = 0;
};
[[nodiscard]] std::optional<ZVWaveClip> readWave(const QByteArray& bytes);

} // namespace zv
