#pragma once

#include "base/audio/apply_feedback.h"
#include "base/audio/audio_choice.h"
#include "base/audio/audio_device_source.h"
#include "base/audio/audio_now.h"
#include "base/audio/audio_resolved.h"
#include "base/audio/device_loss.h"
#include "base/audio/devices_form.h"
#include "runtime/event_loop.h"
#include "runtime/properties.h"
#include "runtime/user_defaults.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace zv {

/// Owns the performer's choice of audio devices, and moves the engine when that choice or the hardware changes,
/// though never during a take. It knows the engine only through its hooks. Observable; main thread only.
///
/// `choice` is what is wanted, `resolved` what that comes to on the devices present, `active` what the engine runs on.
class PerformerAudio final {
    template <class T>
    using State = Published<T, PerformerAudio>;

public:
    using Uid = std::optional<QString>;
    /// The settings that show the progress of a change.
    enum class Field { device, output, inputDevice, input, buffer, talkDevice, talkInput };
    using Feedback = ZVApplyFeedback<Field>;
    using LostNoticeHook = std::function<void(const Uid& usedInstead)>;

    struct Banner {
        enum class Kind { lost, inputLost, noDevice, noInput };

        Kind kind;
        QString name = {}; ///< of the lost device

        bool operator==(const Banner&) const = default;
    };

    static constexpr const char* defaultsKey = "PerformerAudio";

    /// The last two are the command line's `--device` and `--in-device`, each a uid or a name.
    PerformerAudio(std::shared_ptr<ZVAudioDeviceSource> source, UserDefaults& defaults,
                   const std::optional<QString>& deviceArg = {}, const std::optional<QString>& inDeviceArg = {});

    /// For callbacks that may outlive this object.
    [[nodiscard]] const Lifetime& lifetime() const { return lifetime_; }

    // ---- The choice

    State<ZVAudioChoice> choice;
    State<ZVAudioResolved> resolved;
    State<AudioDevices> devices; ///< those with outputs
    State<AudioDevices> inputDevices;
    State<std::set<QString>> present; ///< the uids of all

    [[nodiscard]] std::vector<int> bufferSizes() const;
    [[nodiscard]] std::optional<ZVAudioDevice> device(const Uid& uid) const;
    [[nodiscard]] std::optional<ZVAudioDevice> talkEffectiveDevice() const;
    /// 0 without an input.
    [[nodiscard]] int talkEffectiveCh() const;

    /// Each is false when it is refused, as all are during a take.
    bool set(ZVAudioChoice next);
    /// None is the system's default.
    bool setDevice(const Uid& uid);
    bool setOutput(int first);
    bool setInput(int channel, bool stereo);
    /// None records from the output device.
    bool setInputDevice(const Uid& uid);
    bool setBuffer(std::optional<int> frames);
    /// None talks through the recording input.
    bool setTalkDevice(const Uid& uid);
    bool setTalkSameAsRecord();
    bool setTalkInput(int channel);
    bool setTalkGain(double db);
    bool setInGain(double db);
    bool setListen(bool speakers);
    bool setInMonitor(bool on);

    // ---- The engine

    State<std::optional<ZVAudioResolved>> active; ///< none while no engine runs
    State<bool> activeLost;                       ///< a device that it runs on has gone
    /// The loss of a device that an engine went while it started, and that the start now waits for.
    State<std::optional<Banner>> startWaits;
    State<bool> engineFailed;
    State<bool> recording;
    State<bool> pending; ///< a change waits for the take to end
    State<int> applies;
    State<std::shared_ptr<Feedback>> feedback; ///< null until it is enabled

    /// Restarts the engine on these devices.
    std::function<void(const ZVAudioResolved&)> apply = [](const ZVAudioResolved&) {};
    /// These three act on the running engine.
    std::function<void(double db)> talkGain = [](double) {};
    std::function<void(double db)> inGain = [](double) {};
    std::function<void(bool on)> inMonitor = [](bool) {};
    /// What the engine really uses.
    std::function<std::optional<ZVAudioNow>()> fact = [] { return std::optional<ZVAudioNow>(); };
    /// Starts an engine that is not running.
    std::function<void()> revive = [] {};
    std::function<bool()> coreStarting = [] { return false; };
    /// The output and the separate input device of an engine that is starting.
    struct Opening {
        Uid device;
        Uid inDevice;
    };
    std::function<std::optional<Opening>()> opening = [] { return std::optional<Opening>(); };

    [[nodiscard]] bool isRecording() const { return recording(); }
    void setRecording(bool on);
    void engineStarted();
    void engineStopped();
    void engineStartFailed();
    /// From now on a change is applied after a pause, and checked against what the engine reports.
    void enableApplyFeedback(bool autoTick, Clock& clock = systemClock());
    void retryApply();

    // ---- Devices that come and go

    /// Hears of `lostNotice` when it is set, and then at each change.
    Hooked<LostNoticeHook> onLostNotice{nullptr, FollowUp::always, [this] { reportLostNotice(); }};

    /// While the notice of a lost device stands: the device that is used in its place.
    [[nodiscard]] Uid lostNotice() const { return loss_->usingUID(); }
    /// While it stands: the name of the lost one.
    [[nodiscard]] std::optional<QString> lostDevice() const;
    [[nodiscard]] std::optional<Banner> banner() const;
    /// The name of a chosen talkback microphone that is missing.
    [[nodiscard]] std::optional<QString> talkMissing() const;
    void dismissLostNotice();
    /// Looks at the devices again, and moves the engine if it must.
    void devicesChanged();

    // ---- The settings' devices form

    State<ZVDevicesForm> form;
    State<bool> formApplying;

    /// What is applied now, except that a missing device is named rather than its stand-in.
    [[nodiscard]] ZVDevicesPick appliedPick() const;
    /// For the draft, unless a pick is given.
    [[nodiscard]] std::vector<int> formBufferSizes(const std::optional<ZVDevicesPick>& pick = {}) const;
    [[nodiscard]] AudioDevices formTalkDevices() const;
    [[nodiscard]] std::optional<ZVDevicesLatency> formLatency() const;
    /// Whether the draft's input and output share no clock, and so would run joined.
    [[nodiscard]] bool formJoins() const;
    [[nodiscard]] bool formApplyingNow() const;
    void formSetOut(const QString& uid);
    void formSetInp(const QString& uid);
    void formSetTalk(const Uid& uid);
    void formSetBuffer(int frames);
    void formRevert() { form.edit().revert(); }
    /// False when there is nothing to apply, and during a take.
    bool formApply();

private:
    [[nodiscard]] ZVAudioChoice load(const AudioDevices& list) const;
    void save();
    bool change(const std::function<void(ZVAudioChoice&)>& edit);
    [[nodiscard]] ZVAudioResolved resolve(const ZVAudioChoice& wanted, const AudioDevices& list) const;
    [[nodiscard]] Uid inputUidOf(const ZVAudioChoice& wanted, const AudioDevices& list) const;
    void seedChains(ZVAudioChoice& loaded, const AudioDevices& list) const;
    void extendChains(ZVAudioChoice& next, const AudioDevices& list) const;
    void normalizeTalk(ZVAudioChoice& next, const AudioDevices& list) const;
    void reresolve(const AudioDevices& list);

    void applyChange(const ZVAudioChoice& before);
    void applyNow();
    void applyOrWait();
    void applyAndRevive();
    void commitPending();
    [[nodiscard]] ZVApplyCheck applyCheck() const;
    [[nodiscard]] ZVAudioResolved standing(const ZVAudioNow& report) const;
    /// On the next turn, so that the engine's callback has returned.
    void later(void (PerformerAudio::*operation)());

    [[nodiscard]] const ZVAudioResolved& inUse() const { return active() ? *active() : resolved(); }
    [[nodiscard]] bool isGone(const std::optional<ZVAudioDevice>& used) const;
    void followStart(const AudioDevices& known);
    /// Whether the resolution uses a device that was not there.
    [[nodiscard]] bool arrivedSince(const std::set<QString>& before) const;
    [[nodiscard]] Uid chosenInputUid() const;
    void updateLoss();
    void reportLostNotice() const;

    [[nodiscard]] std::optional<ZVAudioDevice> outputOf(const ZVDevicesPick& pick) const;
    [[nodiscard]] std::optional<ZVAudioDevice> inputOf(const ZVDevicesPick& pick) const;
    void editDraft(const ZVDevicesForm::Change& edit);

    const std::shared_ptr<ZVAudioDeviceSource> source_;
    UserDefaults& defaults_;
    Observable<ZVDeviceLoss> loss_;
    bool movedWhileStarting_ = false;
    Uid startWaitsFor_; ///< the device that `startWaits` names
    Lifetime lifetime_;
};

} // namespace zv
