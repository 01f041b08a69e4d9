// Starting and stopping the engine.

#include "engine/session/engine.h"

#include "engine/host/local_network.h"
#include "engine/host/wifi_report.h"
#include "engine/session/audio/audio_watch.h"
#include "engine/session/engine_record.h"
#include "engine/session/network/network_thread.h"
#include "engine/session/recording_folder.h"
#include "engine/util/thread.h"

#include <functional>

namespace zv {
namespace {

constexpr std::uint32_t kSmallestBufferFrames = 16;
constexpr std::uint32_t kLargestBufferFrames = 4096;
constexpr double kWifiReportWaitSeconds = 2;

zv_pc_cfg withoutSession(zv_pc_cfg config) {
    static_cast<zv_pc_sess&>(config) = {};
    return config;
}

bool isUsable(const zv_pc_cfg& config) {
    if (config.device.empty() && !config.sim) {
        zv_logf(config.log, "нужно: --connect <A>:47811 --device <UID|имя>");
        return false;
    }
    if (config.buf_frames != 0 &&
        (config.buf_frames < kSmallestBufferFrames || config.buf_frames > kLargestBufferFrames)) {
        zv_logf(config.log, "буфер %u: нужно 16…4096 кадров", config.buf_frames);
        return false;
    }
    return true;
}

bool stageFirstSession(zv_pc& engine, const zv_pc_cfg& config) {
    if (!config.connect.empty()) return engine.desk.attach(config);
    zv_logf(
        config.log,
        "R657: ядро без сессии — карта, свой монитор, эффекты и метры сразу; сессия встроится без перезапуска карты");
    return true;
}

void wakeTheSystem(const zv_pc_cfg& config) {
    if (!config.sim && zv_audio_hal_own_thread() != 0) {
        zv_logf(config.log, "ВНИМАНИЕ: свой поток уведомлений HAL не встал (kAudioHardwarePropertyRunLoop) — "
                            "агрегат может не появиться");
    }
    zv_ln_trigger([&](const std::string& line) { zv_logf(config.log, "Local Network: %s", line.c_str()); });
}

void setUpBackingTrack(zv_perf& perf, const zv_pc_cfg& config) {
    const zv_mcodec& codec = zv_mcodec_opus();
    if (config.minus_pcm) {
        zv_logf(config.log, "минус: minus_pcm — кодек «%s» в сборке, но HELLO без ZV_CODEC_OPUS, минус PCM",
                codec.name);
    } else if (!codec.newDecoder(perf.format.rate) || zv_perf_minus_codec(perf, &codec) != 0) {
        zv_logf(config.log, "минус: кодек «%s» не создан — HELLO без ZV_CODEC_OPUS, минус PCM", codec.name);
    }
    if (config.mem) {
        zv_perf_mem_on(perf);
    } else {
        zv_logf(config.log, "ПАМЯТЬ минуса: выкл (--mem off) — путь минуса прежний");
    }
}

void setUpInput(zv_perf& perf, const zv_pc_cfg& config) {
    perf.capture.stereo = config.in_ch[1] >= 1;
    perf.inputWatch.silenceThresholdSeconds = config.silent_s;
    if (config.in_gain_db != 0) {
        zv_perf_in_gain_start(perf, config.in_gain_db);
        zv_logf(
            config.log,
            "вход: Input Gain %+.1f dB — только слух (уши, talkback из входа); дубль и ящик — бит в бит с картой (R797)",
            zv_perf_in_gain_db(perf));
    }
    if (config.in_monitor_off) {
        zv_perf_ear_start(perf, false);
        zv_logf(config.log,
                "вход: Input Monitoring выкл — артист не слышит себя в ушах (talkback, дубль, ящик — как есть, R290)");
    }
}

void setUpReporting(zv_perf& perf, const zv_pc_cfg& config) {
    perf.link.diagnostics.report_ms = config.wifi_rtt_ms;
    perf.link.diagnostics.report = [log = config.log](Ticks, double gapMs, auto...) { zv_wifi_diag_cb(log, gapMs); };
    if (config.meters && zv_perf_meters_on(perf, config.meters_path) != 0) {
        zv_logf(config.log, "метры: не включились%s%s — без метров", config.meters_path.empty() ? "" : " (файл ",
                config.meters_path.c_str());
    }
}

bool createSessionCore(zv_pc& engine) {
    engine.perf = zv_perf_init(engine.audio.sessionFormat(), engine.config.log);
    if (!engine.perf) return false;
    zv_perf& perf = *engine.perf;
    perf.take.setTrouble(trouble::kNoMicrophone, !engine.audio.card().facts.microphoneGranted);
    setUpBackingTrack(perf, engine.config);
    setUpInput(perf, engine.config);
    perf.control.applyPreset(engine.config.init_params);
    setUpReporting(perf, engine.config);
    return true;
}

void startThreads(zv_pc& engine, const zv_pc_cfg& config) {
    zv_perf& perf = *engine.perf;
    const zv_bb& box = engine.recorder->box();
    zv_logf(config.log, "IOProc запущен; чёрный ящик → %s/%s-segNN.caf; A = %s, J = %u кадров",
            box.folders.current.c_str(), box.baseName.c_str(), config.connect.c_str(), perf.format.jitterFrames);

    engine.recorder->start([watch = audio::AudioWatch(engine.audio, perf.control.realtime(), config.log)](
                               Ticks now) mutable { watch.step(now); });
    engine.talk.emplace(config, perf);
    engine.peerServices = zv_aw_watch_start(config.log, "исполнитель", config.connect,
                                            config.aw_src ? &*config.aw_src : nullptr, config.aw_period_s);
    engine.networkThread = startThread("zv-network", ThreadPriority::interactive,
                                       std::bind_front(network::runNetworkThread, std::ref(engine)));
}

/// Returns a `start_code`.
int bringUp(zv_pc& engine, const zv_pc_cfg& config) {
    if (!isUsable(config) || !stageFirstSession(engine, config)) return start_code::badSettings;
    wakeTheSystem(config);
    const blackbox::FolderChoice folders = prepareRecordingFolder(config);
    if (!hasRoomToRecord(config, folders.folder)) return start_code::lowDiskSpace;
    if (config.test_before_card) config.test_before_card();
    if (const int code = engine.audio.open(); code != start_code::ok) return code;
    if (!createSessionCore(engine)) return start_code::audioDevice;
    engine.recorder.emplace(config, folders, *engine.perf);
    if (!engine.audio.start(*engine.perf)) return start_code::audioDevice;
    startThreads(engine, config);
    return start_code::ok;
}

} // namespace

zv_pc::zv_pc(const zv_pc_cfg& startConfig) : config(withoutSession(startConfig)), desk(config.log), audio(config) {}

zv_pc_ptr zv_pc_start(const zv_pc_cfg& config, int* code) {
    auto engine = std::make_unique<zv_pc>(config);
    const int result = bringUp(*engine, config);
    if (code) *code = result;
    return zv_pc_ptr(result == start_code::ok ? engine.release() : nullptr);
}

bool zv_pc_running(const zv_pc* engine) {
    return engine && !engine->networkEnded;
}

int zv_pc_stop(zv_pc* handle) noexcept {
    const std::unique_ptr<zv_pc> engine(handle);
    if (!engine) return 0;
    stopThread(engine->networkThread);
    engine->peerServices.reset();
    engine->talk->stop();
    engine->audio.stop();
    engine->talk->logSummary();
    engine->recorder->close();

    zv_perf_summary(*engine->perf);
    engine->perf->control.logSummary(engine->perf->capture.mutes.frames);
    zv_wifi_wait(kWifiReportWaitSeconds);
    engine->audio.card().logSummary();
    return 0;
}

} // namespace zv
