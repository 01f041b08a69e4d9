#pragma once

#include "base/audio/audio_now.h"
#include "base/log/session_activity.h"
#include "base/notes/blob_line.h"
#include "runtime/event_loop.h"
#include "session/backend/engine_launch.h"
#include "session/backend/engine_mapping.h"
#include "session/backend/net_services.h"

namespace zv {

struct EngineBackendOptions {
    double pollSeconds = 1.0 / 30; ///< during a session
    SessionActivity activity = SessionActivity::system();
    std::optional<TalkHooks> talk; ///< for an engine that starts with its session
    bool watchNet = false;         ///< report `NetServices` for the route to the peer
    Clock* clock = &systemClock();
    /// A drill for tests: each launch runs it on its own thread just before it opens the card.
    std::function<void()> beforeCard;
};

/// The application's only way to the engine. It starts and restarts one engine, attaches sessions to it and takes
/// them off again, and polls it for the session model. Main thread only; hold it in a `shared_ptr`.
///
/// A handler may call back into the backend, also to stop or restart the engine.
class EngineBackend final : public SessionBackend,
                            public ZVBlobLineChannel,
                            public std::enable_shared_from_this<EngineBackend> {
public:
    /// The start code of a missing or malformed room key; the others are the engine's `start_code`.
    static constexpr int noSecretCode = 20;
    // Seconds between polls without a session.
    static constexpr double idlePoll = 0.25;
    static constexpr double hiddenPoll = 1;

    /// Where to find a producer.
    struct Session {
        QString connect;
        std::optional<QString> relayToken;
        bool relayPlain = false;
        std::optional<QString> via;
        std::optional<QByteArray> roomSecret;
        bool requireSecret = false;
        std::optional<TalkHooks> talk;
    };

    struct Monitor {
        double rms = 0;
        bool producerTalking = false;
        std::uint64_t talkSent = 0;
    };

    explicit EngineBackend(EngineConfig config, EngineBackendOptions options = {});
    ~EngineBackend() override;

    /// Launch on a worker thread, since opening a card can take seconds, and a start whose device went waits for
    /// it. On the calling thread such a start fails.
    bool offMain = false;
    /// True right after an engine came up, false right after it was stopped.
    std::function<void(bool)> onCore;
    /// A launch ended without an engine. A start that is refused outright only sets `startCode`.
    std::function<void()> onStartFailed;

    // The engine's life.
    void start();
    /// With `final`, a card that followed the producer's rate also gets its own back.
    void stop(bool final);
    /// Takes the configuration, and restarts the engine if one runs or is starting.
    void restart(EngineConfig next);
    /// At the process's end, after the final `stop`, where no event loop will hand over what a launch under way
    /// makes: gives the launch up and waits at most `patience` for it to end, its engine stopped. False when the
    /// launch had not ended by then; it stops its engine itself when it does.
    bool abandonLaunch(std::chrono::milliseconds patience);

    [[nodiscard]] const EngineConfig& config() const { return config_; }
    [[nodiscard]] int startCode() const { return startCode_; }
    /// While the last start was refused for want of disk space: the free GB that the engine needs to record.
    [[nodiscard]] std::optional<double> roomNeededGB() const;
    /// While no engine runs since a start ended without one for another reason, until one runs or `stop`.
    [[nodiscard]] bool audioStopped() const { return startFailed_ && !running_ && !roomNeededGB(); }
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] bool starting() const { return launch_.has_value(); }
    /// The configuration of the launch under way, if any.
    [[nodiscard]] const EngineConfig* launching() const { return launch_ ? &launch_->config : nullptr; }

    // Sessions. The card keeps running through all of these; without an engine they prepare its start.
    [[nodiscard]] bool attachSession(Session session);
    void detachSession();
    [[nodiscard]] bool switchRelay(const QString& connect, const std::optional<QString>& via);
    [[nodiscard]] bool sessionAttached() const { return !config_.connect.isEmpty(); }

    // Settings that act at once and outlast a restart.
    void setTalkGainDB(double db);
    void setInGainDB(double db);
    void setInMonitor(bool on);
    void setBlackBoxLimit(BlackBoxLimit limit);
    /// For the next start.
    void setRecordingFolders(std::optional<QString> pick, QStringList previous);

    // Polling.
    void poll();
    /// Whether any window of the application can be seen.
    void setVisible(bool visible);
    [[nodiscard]] std::optional<double> pollInterval() const;

    // Readings; none without an engine.
    [[nodiscard]] const EngineMix& mix() const { return mix_; }
    [[nodiscard]] std::optional<ParamValue> param(const QString& key) const;
    [[nodiscard]] std::optional<zv_pc_snap> rawSnapshot() const;
    [[nodiscard]] std::optional<DIRuzozoStats> connStats() const;
    [[nodiscard]] std::optional<ZVAudioNow> audioNow() const;
    [[nodiscard]] std::optional<Monitor> monitor() const;
    [[nodiscard]] std::optional<double> talkGate() const;
    [[nodiscard]] std::uint32_t relayGen() const { return zv_pc_relay_gen(core()); }

    void attach(Sink sink) override;
    void detachSink() { sink_ = nullptr; }
    void send(const PerformerCommand& command) override;
    [[nodiscard]] std::optional<MeterFrame> meters() override;
    void setAnalyzer(bool on) override { zv_pc_analyzer(core(), on); }
    [[nodiscard]] bool canClearConfirmed() const override { return true; }
    bool sendBlobLine(const QString& line) override;

private:
    /// A launch on a worker thread, and what has been asked for since it began.
    struct Launch {
        enum class Outcome {
            keep,
            restart,     ///< the configuration has changed
            discard,     ///< stopped meanwhile
            startAfresh, ///< it carries a session that was left, and must not be used for a moment
        };

        EngineConfig config;
        Outcome outcome = Outcome::keep;
        /// Set with any outcome but `keep`, so that a launch that waits for its card does not wait on in vain.
        LaunchGivenUp givenUp = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<LaunchHandover> handover = std::make_shared<LaunchHandover>();

        void become(Outcome next) {
            outcome = next;
            if (next != Outcome::keep) *givenUp = true;
        }
    };

    /// While the card runs at the producer's rate.
    struct FollowedRate {
        EngineConfig card;
        std::uint32_t ownRate = 0;
        bool ended = false; ///< restore it as soon as no launch is using the card
    };

    [[nodiscard]] zv_pc* core() const { return engine_ ? engine_->core.get() : nullptr; }

    void started(std::unique_ptr<StartedEngine> result, const Launch& launch);
    void catchUpWith(const EngineConfig& launched);
    void stopEngine();
    bool attachToCore();
    void clearSession();
    bool moveToRelay(const QString& connect, const std::optional<QString>& via);

    void followRate(std::uint32_t rate, std::uint32_t cardRate);
    void endFollowedRate();
    void restoreRate();
    void reportCardRate(const zv_pc_snap& snapshot);
    void sendCardRate(CardRate rate);

    void retime();
    void holdActivity(bool held);
    void drain();
    void reportStates(const zv_pc_snap& snapshot);
    void forgetReportedStates();
    /// Tells the sink of a start that failed, and of one that no longer does.
    void reportFailedStart();
    void report(const SessionEvent& event) const;

    void setParam(const QString& key, const ParamValue& value);
    /// The engine's answer: 0 when the notebook took it.
    int editNote(NoteTabID tab, QString text);
    /// A text typed or pasted; the model hears when the notebook would not take it.
    void editNoteText(NoteTabID tab, const QString& text);

    EngineConfig config_;
    EngineBackendOptions options_;
    std::optional<TalkHooks> sessionTalk_;
    SimulatedCardRate simulatedRate_;
    EngineMix mix_;
    std::optional<FollowedRate> followed_;

    std::unique_ptr<StartedEngine> engine_;
    Lifetime thisEngine_; ///< renewed whenever an engine goes
    std::optional<Launch> launch_;
    int startCode_ = 0;
    bool running_ = false;
    bool startFailed_ = false; ///< the last start that was wanted ended without an engine, launched or refused

    Sink sink_;
    std::map<std::size_t, SessionEvent> reportedStates_; ///< by kind of event
    std::optional<CardRate> lastCardRate_;
    bool visible_ = true;
    double pollInterval_ = 0;
    Timer timer_;
    std::optional<SessionActivity::Token> activityToken_;
    std::optional<NetServicesWatch> netWatch_;
    TaskScope tasks_;
};

} // namespace zv
