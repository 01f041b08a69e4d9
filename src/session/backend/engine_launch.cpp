#include "session/backend/engine_launch.h"

#include "engine/link/connect.h"
#include "engine/link/stack_chooser.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/encoding.h"
#include "runtime/net/service_profile.h"
#include "services/placement/net_hosts.h"

#include <QDateTime>

namespace zv {
namespace {

std::string orEmpty(const std::optional<QString>& text) {
    return text.value_or("").toStdString();
}

int netOf(const EngineConfig& config) {
    return zv_net_mode_parse(config.net.toUtf8().constData());
}

int transportOf(const EngineConfig& config) {
    return zv_xt_parse(config.transport ? config.transport->toUtf8().constData() : nullptr);
}

std::string defaultLogPath() {
    const auto folder = os::folder(os::Folder::logs) / "ZOLVANE";
    // Without the folder the engine's log cannot open its file, and its lines go to standard error.
    static_cast<void>(os::createPrivateFolders(folder));
    return folder /
           ("performer-app-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString() + ".log");
}

/// The room key as the engine takes it, for the length of one call.
class LentKey {
public:
    explicit LentKey(const std::optional<QByteArray>& secret) : present_(secret && secret->size() == os::kKeyBytes) {
        if (present_) std::ranges::copy(byteSpan(*secret), key_.begin());
    }
    ~LentKey() { os::wipe(key_); }

    [[nodiscard]] const os::Key* get() const { return present_ ? &key_ : nullptr; }

private:
    bool present_;
    os::Key key_{};
};

void describeSession(zv_pc_sess& session, const EngineConfig& config, const LentKey& key,
                     const std::optional<TalkHooks>& talk) {
    session.connect = config.connect.toStdString();
    if (config.relayToken) session.relay_token = config.relayToken->toStdString();
    session.relay_via = orEmpty(config.relayVia);
    session.relay_ca = ServiceProfile::current()->caFile.toStdString();
    session.relay_plain = config.relayPlain;
    session.transport = transportOf(config);
    session.relay_ru = ZVNet::engineRU(config.connect);
    session.room_secret = key.get();
    if (talk) {
        session.talk_pull = talk->pull;
        session.talk_push = talk->push;
    }
}

void describeCard(zv_pc_cfg& record, const EngineConfig& config, const SimulatedCardRate& simulatedRate) {
    record.device = orEmpty(config.device);
    record.in_device = orEmpty(config.inputDevice);
    record.in_ch = config.inCh;
    record.out_ch = config.outCh;
    record.buf_frames = static_cast<std::uint32_t>(config.bufferFrames.value_or(0));
    record.set_rate = config.setRate.value_or(0);
    record.in_gain_db = config.inGainDB;
    record.in_monitor_off = config.inMonitorOff;
    record.sim = config.simCard;
    record.sim_voice = config.simVoice;
    record.sim_card_sr = simulatedRate.get();
}

void describeTalkback(zv_pc_cfg& record, const EngineConfig& config) {
    record.talk_test = config.talkTest;
    record.talk_device = orEmpty(config.talkDevice);
    record.talk_ch = config.talkCh;
    record.talk_gain_db = config.talkGainDB;
}

void describeBlackbox(zv_pc_cfg& record, const EngineConfig& config) {
    record.bb_dir = orEmpty(config.blackBoxDir);
    record.bb_pick_dir = orEmpty(config.bbPickDir);
    record.bb_prev_dirs = config.bbPrevDirs.join('\n').toStdString();
    record.bb_limit_gb = config.bbLimitGB;
    if (config.bbSegmentMinutes) record.bb_seg_min = *config.bbSegmentMinutes;
}

} // namespace

void LaunchHandover::leave(std::unique_ptr<StartedEngine> started) {
    std::unique_lock lock(mutex_);
    if (abandoned_ && started) {
        // Stopped without the lock: the stop says goodbye and closes the recording, which takes a while.
        lock.unlock();
        started->core.reset();
        lock.lock();
    }
    started_ = std::move(started);
    ended_ = true;
    left_.notify_all();
}

std::unique_ptr<StartedEngine> LaunchHandover::take() {
    const std::scoped_lock lock(mutex_);
    return std::move(started_);
}

bool LaunchHandover::abandon(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    abandoned_ = true;
    const bool ended = left_.wait_for(lock, patience, [this] { return ended_; });
    // Left before it was given up, and so still running. What else the launch made stays for its starter.
    zv_pc_ptr running = started_ ? std::move(started_->core) : nullptr;
    lock.unlock();
    running.reset();
    return ended;
}

bool namesKnownNetwork(const EngineConfig& config) {
    return netOf(config) >= 0 && transportOf(config) >= 0;
}

std::unique_ptr<StartedEngine> launchEngine(const EngineConfig& config, const std::optional<TalkHooks>& talk,
                                            const std::string& initParams, SimulatedCardRate simulatedRate,
                                            LaunchGivenUp givenUp, std::function<void()> beforeCard) {
    auto started = std::make_unique<StartedEngine>();
    started->simulatedRate = std::move(simulatedRate);
    started->log = zv_log_open(config.logPath ? config.logPath->toStdString() : defaultLogPath(), false);

    const LentKey key(config.roomSecret);
    zv_pc_cfg record;
    record.log = started->log.get();
    record.net = netOf(config);
    record.jitter_ms = config.jitterMs;
    record.init_params = initParams;
    describeSession(record, config, key, talk);
    describeCard(record, config, started->simulatedRate);
    describeTalkback(record, config);
    describeBlackbox(record, config);
    record.give_up = givenUp.get();
    record.test_before_card = std::move(beforeCard);
    started->core = zv_pc_start(record, &started->code);
    return started;
}

bool coreAttach(zv_pc* engine, const EngineConfig& config, const std::optional<TalkHooks>& talk) {
    const LentKey key(config.roomSecret);
    zv_pc_sess session;
    describeSession(session, config, key, talk);
    return zv_pc_attach(engine, session) == 0;
}

void restoreCardRate(const EngineConfig& config, std::uint32_t rate, const SimulatedCardRate& simulatedRate) {
    zv_pc_cfg record;
    describeCard(record, config, simulatedRate);
    if (zv_pc_card_rate(record) != rate) zv_pc_card_rate_set(record, rate);
}

} // namespace zv
