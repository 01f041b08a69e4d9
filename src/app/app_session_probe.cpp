// Probe mode: plays a timed script of the performer's actions into an invited session, and writes its state twice a
// second, one JSON object a line.

#include "app/app_session.h"
#include "base/status/link_grade.h"
#include "os/clock.h"
#include "os/files.h"
#include "runtime/json.h"
#include "runtime/resources.h"
#include "services/talk/audio/probe.h"

#include <QFile>

#include <cmath>
#include <deque>

namespace zv {
namespace {

constexpr double kTickSeconds = 0.1;
constexpr int kTicksPerLine = 5;

struct ProbeStep {
    double at = 0;
    QStringList words;
};

std::deque<ProbeStep> readScript(const std::optional<QString>& path) {
    std::deque<ProbeStep> steps;
    if (!path) return steps;
    const std::optional<std::string> text = os::readFile(toPath(*path));
    if (!text) return steps;
    for (const QString& line : QString::fromStdString(*text).split('\n')) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.size() < 2) continue;
        bool isNumber = false;
        const double at = words.front().toDouble(&isNumber);
        if (!isNumber) continue;
        steps.push_back({at, words.mid(1)});
    }
    return steps;
}

/// A measurement that is missing or broken is written as null, which JSON can carry.
Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

const char* wordFor(TalkLink link) {
    switch (link) {
    case TalkLink::weak: return "weak";
    case TalkLink::good: return "good";
    case TalkLink::none: break;
    }
    return "none";
}

const char* wordFor(RemoteVideo video) {
    switch (video) {
    case RemoteVideo::live: return "live";
    case RemoteVideo::paused: return "paused";
    case RemoteVideo::stalled: return "stalled";
    case RemoteVideo::off: break;
    }
    return "off";
}

/// The link's grade as the header shows it: "Good", "Fair", "Poor", or "none" before there is one.
std::string wordFor(const std::optional<ZVLinkGrade>& grade) {
    return grade ? word(*grade).toStdString() : "none";
}

double loudestPeak(const MeterPoint& point) {
    return point.loudest().peakDB;
}

Json statusLine(const SessionModel& model, LinkBackend& backend) {
    const ZVTalkStats talk = backend.talk().stats();
    const ZVVLinkStats video = backend.video().stats();
    const std::optional<SessionFormat>& format = model.format.peek();
    const TalkStatus& status = model.talk.peek();
    const auto relay = talk.route == ZVTalkRoute::relay ? 1 : talk.route == ZVTalkRoute::direct ? 0 : -1;
    Json line = {
        {"t", number(os::monotonicSeconds())},
        {"linked", model.linked.peek()},
        {"producer", model.producerPresent.peek()},
        {"talk", wordFor(status.link)},
        {"rtt", number(status.rttMs.value_or(-1))},
        {"grade", wordFor(model.linkGrade.peek())},
        {"relay", relay},
        {"rvideo", wordFor(model.remoteVideo.peek())},
        {"cam", model.cameraOn.peek()},
        {"mic", model.flag(ParamKey::mic)},
        {"hear", model.choice(ParamKey::hear).toStdString()},
        {"v_sent", video.framesSent},
        {"v_recv", video.framesReceived},
        {"v_shown", video.framesShown},
        {"v_sw", video.sendWidth},
        {"v_rw", video.recvWidth},
        {"v_sh", video.sendHeight},
        {"v_rh", video.recvHeight},
        {"v_skbps", number(video.sendKbps)},
        {"v_rkbps", number(video.recvKbps)},
        {"v_codec", video.codec.toStdString()},
        {"v_encoder", video.encoder.toStdString()},
        {"v_limit", video.sendLimit.toStdString()},
        {"v_encode_ms", number(video.encodeMs)},
        {"yield", video.yieldLevel},
        {"yield_changes", backend.yieldChanges()},
        {"a_pushed", talk.pushed},
        {"a_pulled", talk.pulled},
        {"a_idle", talk.pullIdle},
        {"a_sent", talk.voicePacketsSent},
        {"a_sent_energy", number(talk.voiceEnergySent)},
        {"a_sent_secs", number(talk.voiceSecondsSent)},
        {"ice_restarts", talk.iceRestarts},
        {"hub", talk.hubConnected},
        {"hub_reconnects", talk.hubReconnects},
        {"engine", backend.engine() != nullptr},
        {"rec", model.recordingTake.peek().value_or(0)},
        {"fmt_sr", format ? format->sampleRate : 0},
        {"fmt_bits", format ? format->bits.value_or(0) : 0},
        {"bpm", number(format ? format->bpm.value_or(0) : 0)},
    };
    if (const auto& engine = backend.engine()) {
        if (const std::optional<zv_pc_snap> snapshot = engine->rawSnapshot()) {
            line["p_talking"] = snapshot->p_talking ? 1 : 0;
            line["dim"] = number(snapshot->dim);
            line["talk_rx"] = snapshot->talk_rx;
            line["talk_tx"] = snapshot->talk_tx;
            line["mon_peak"] = number(snapshot->mon_peak);
            line["take_q_ms"] = number(snapshot->take_q_ms);
            line["e_rtt"] = number(snapshot->e_rtt);
            line["take_frames"] = snapshot->take_frames;
        }
    }
    const std::shared_ptr<EngineBackend> metered = backend.engine() ? backend.engine() : backend.shared();
    if (metered) {
        if (const std::optional<MeterFrame> frame = metered->meters()) {
            line["b_talk_db"] = number(loudestPeak(frame->talk));
            line["b_mic_db"] = number(loudestPeak(frame->mic));
        }
    }
    return line;
}

} // namespace

void AppSession::startProbe(const QString& logPath, const std::optional<QString>& scriptPath,
                            std::shared_ptr<LinkBackend> backend) {
    static_cast<void>(zvt_probe_open(toPath(logPath + ".tap")));
    // The log may lie in a folder that others write to, where a link at its name would have it written elsewhere; and
    // it is the user's alone, as every log of the program is.
    auto file = std::make_shared<QFile>();
    os::FileDescriptor opened = os::openFileInPlace(toPath(logPath), os::kPrivateFileMode);
    if (!opened || !file->open(opened.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        file.reset();
    else
        static_cast<void>(opened.release());

    struct Probe {
        double start = os::monotonicSeconds();
        std::deque<ProbeStep> steps;
        std::shared_ptr<LinkBackend> backend;
        std::shared_ptr<QFile> file;
    };
    auto probe = std::make_shared<Probe>(
        Probe{.steps = readScript(scriptPath), .backend = std::move(backend), .file = std::move(file)});
    probeTimers_.push_back(systemClock().every(kTickSeconds, lifetime_.guard([this, probe] {
        const double elapsed = os::monotonicSeconds() - probe->start;
        while (!probe->steps.empty() && elapsed >= probe->steps.front().at) {
            const QStringList words = std::move(probe->steps.front().words);
            probe->steps.pop_front();
            probeAction(words, probe->backend);
        }
        probeTick = probeTick.peek() + 1;
        if (probeTick.peek() % kTicksPerLine != 0 || !probe->file) return;
        try {
            probe->file->write(dumpJson(statusLine(*model.peek(), *probe->backend)) + '\n');
            probe->file->flush();
        } catch (const Json::exception&) {
            // A line that cannot be encoded is skipped.
        }
    })));
}

void AppSession::probeAction(const QStringList& words, const std::shared_ptr<LinkBackend>& /*backend*/) {
    log("probe: " + words.join(' '));
    const QString command = words.value(0);
    const QString argument = words.value(1);
    SessionModel& session = *model.peek();
    if (command == "mic") {
        if ((argument == "on") != session.flag(ParamKey::mic)) session.micTap();
    } else if (command == "camera") {
        if ((argument == "on") != session.cameraOn.peek()) session.toggleCamera();
    } else if (command == "hear") {
        session.set(ParamKey::hear, ParamValue::choice(argument == "ptt" ? HearMode::ptt : HearMode::always));
    } else if (command == "talk" && argument == "down") {
        session.talkBegan();
    } else if (command == "talk" && argument == "up") {
        session.talkEnded();
    } else if (command == "leave") {
        session.leave();
    } else {
        log("probe: unknown action");
    }
}

} // namespace zv
