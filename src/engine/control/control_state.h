#pragma once

#include "engine/control/event.h"
#include "engine/control/mute_table.h"
#include "engine/control/side_channel.h"
#include "engine/notebook/notebook.h"
#include "engine/params/realtime_params.h"
#include "engine/util/clock.h"
#include "engine/util/log.h"
#include "engine/wire/control_frame.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

/// Everything that performer and producer tell each other in CONTROL frames: the shared parameters, the
/// producer's events, the notebook, the side channel and the mute intervals. One mutex, the CONTROL lock, guards
/// it, so any thread but the audio callback may call; that one reads `realtime()`.
class ControlState {
public:
    /// Queues a message for the producer and says whether it did. It is called under the CONTROL lock.
    using Sender = std::function<bool(const zv_ctl_msg&)>;
    /// Sample rate, sample width and tempo in tenths of a beat a minute.
    using StudioValues = std::array<std::int64_t, 3>;

    ControlState(Sender sender, zv_log* log);

    [[nodiscard]] const RealtimeParams& realtime() const noexcept { return realtime_; }
    /// From the producer's WELCOME until its BYE, across lost links.
    [[nodiscard]] bool isLinked() const noexcept { return linked_; }
    [[nodiscard]] bool isRecording() const noexcept { return recording_; }
    /// The producer repeats its request; it lapses after 3 s.
    [[nodiscard]] bool producerWantsSpectrum(Ticks now) const noexcept;

    // For the application.

    /// Stores the good lines of a preset, without events. Returns how many there were.
    int applyPreset(std::string_view text);
    [[nodiscard]] zv_pval value(Param param) const;
    /// False when the performer may not write the parameter or the value does not fit it.
    bool setByPerformer(Param param, const zv_pval& value);

    std::optional<zv_pce> nextEvent();
    [[nodiscard]] std::string lyrics() const;
    [[nodiscard]] std::optional<StudioValues> studio() const;
    int sendSideLine(std::string_view line);
    std::optional<std::string> nextSideLine();

    /// Calls `use(zv_nt&)` under the CONTROL lock.
    auto withNotebook(auto use) {
        const std::lock_guard lock(mutex_);
        return use(notebook_);
    }

    // For the session core.

    void receive(const zv_ctl_msg& message, Ticks now);
    void onWelcome();
    void onBye();
    void onLinkDown();
    /// The performer has left the session: the producer's is over for us as after its own BYE.
    void onSessionLeft();

    void reportMute(std::uint64_t session, std::int64_t startTag, std::int64_t endTag);
    /// A negative state is none.
    void reportAwdl(std::int64_t state);

    /// Sends whatever the producer has not been told yet, except side-channel lines.
    void flush();
    /// Whether `flush` or `sendOneSideLine` would send anything now.
    [[nodiscard]] bool hasOutput() const;
    void sendOneSideLine();
    std::uint32_t takeMessageId();

    void logSummary(std::uint64_t mutedFrames) const;

private:
    void store(Param param, const zv_pval& value);
    void change(Param param, zv_pval value, zv_pwriter writer);
    void queueEvent(zv_pce event);
    void releaseTalkButton();

    void onSetRequest(const zv_ctl_msg& request);
    void reject(const zv_ctl_msg& request, const char* reason, const zv_pval& current);
    void onNumberEvent(std::string_view name, std::int64_t number, Ticks now);
    void onListEvent(const zv_ctl_msg& message);
    void onBytesEvent(std::string_view name, std::string_view bytes);
    void onNotebookLines(std::string_view lines);
    void onSideLine(std::string_view line);

    bool send(zv_ctl_msg message);
    void sendState(Param param);
    void flushParameters();
    void flushMutes();
    void flushNotebook();
    void flushAwdl();

    Sender sender_;
    zv_log* log_;
    mutable std::mutex mutex_;
    std::uint32_t nextMessageId_ = 0;

    std::array<zv_pval, kParamCount> values_;
    std::bitset<kParamCount> unsent_;
    bool fullStateDue_ = false;
    RealtimeParams realtime_;

    std::atomic<bool> linked_{false};
    std::atomic<bool> recording_{false};
    std::atomic<Ticks> spectrumRequestedAt_{0}; ///< 0 while the producer does not ask.
    std::string producerName_;
    std::string lyrics_;
    std::optional<StudioValues> studio_;
    std::deque<zv_pce> events_;

    zv_nt notebook_;
    SideChannel sideChannel_;
    MuteTable mutes_;
    std::int64_t awdl_ = -1;
    std::optional<std::int64_t> awdlSent_;

    struct Counters {
        unsigned long long requests = 0;
        unsigned long long rejections = 0;
        unsigned long long producerEvents = 0;
        unsigned long long otherOps = 0;
        unsigned long long droppedEvents = 0;
    } counters_;
};

} // namespace zv
