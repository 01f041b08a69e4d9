#include "engine/device/aggregate.h"

#include "engine/util/clock.h"
#include "engine/util/format.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>

namespace zv {
namespace {

constexpr std::string_view kUidPrefix = "com.zolvane.agg.";
constexpr std::uint32_t kSmallestBufferFrames = 256;
constexpr std::array kPauseBeforeAttemptMs = {0.0, 200.0, 1000.0};
constexpr int kAttempts = kPauseBeforeAttemptMs.size();
constexpr int kVerificationLooks = 100;
constexpr double kLookIntervalMs = 20;

/// Every attempt gets a UID of its own, so that a half-built aggregate never collides with the next.
std::atomic<unsigned> nextSequence{0};

using Listed = std::optional<zv_agg_dev>;

struct DevicePair {
    Listed output;
    Listed input;
};

void pause(const zv_agg_hal& hal, double milliseconds) {
    hal.pause ? hal.pause(milliseconds) : static_cast<void>(zv_sleep_ms(milliseconds));
}

Listed withUid(const std::vector<zv_agg_dev>& devices, std::string_view uid) {
    const auto found = std::ranges::find(devices, uid, &zv_agg_dev::uid);
    return found == devices.end() ? Listed() : *found;
}

/// A UID holds over a name, wherever the two stand in the list.
Listed find(const std::vector<zv_agg_dev>& devices, std::string_view text) {
    if (Listed device = withUid(devices, text)) return device;
    const auto found = std::ranges::find(devices, text, &zv_agg_dev::name);
    return found == devices.end() ? Listed() : *found;
}

DevicePair lookUp(const zv_agg_hal& hal, std::string_view output, std::string_view input) {
    const std::vector<zv_agg_dev> devices = hal.list();
    return {find(devices, output), find(devices, input)};
}

bool hasChannels(const DevicePair& pair, ChannelPair outputs, ChannelPair inputs, zv_log* log) {
    for (std::size_t side = 0; side < outputs.size(); ++side) {
        if (outputs[side] > pair.output->out_ch) {
            zv_logf(log, "агрегат: у «%s» нет выходного канала %d (их %d)", pair.output->name.c_str(), outputs[side],
                    pair.output->out_ch);
            return false;
        }
        if (inputs[side] > pair.input->in_ch) {
            zv_logf(log, "агрегат: у «%s» нет входного канала %d (их %d)", pair.input->name.c_str(), inputs[side],
                    pair.input->in_ch);
            return false;
        }
    }
    return true;
}

/// Leaves in `seen` what was last listed under the UID.
bool appearsComplete(const zv_agg_hal& hal, const std::string& uid, const DevicePair& pair, zv_agg_dev& seen) {
    for (int look = 0; look < kVerificationLooks; ++look) {
        if (const Listed listed = withUid(hal.list(), uid)) {
            seen = *listed;
            if (seen.in_ch == pair.output->in_ch + pair.input->in_ch && seen.out_ch >= pair.output->out_ch) return true;
        }
        pause(hal, kLookIntervalMs);
    }
    return false;
}

void adopt(zv_agg& aggregate, const zv_agg_dev& built, const DevicePair& pair, ChannelPair outputs,
           ChannelPair inputs) {
    aggregate.uid = built.uid;
    aggregate.outputUid = pair.output->uid;
    aggregate.inputUid = pair.input->uid;
    aggregate.outputName = pair.output->name;
    aggregate.inputName = pair.input->name;
    aggregate.inputShift = pair.output->in_ch;
    aggregate.inputCount = pair.input->in_ch;
    aggregate.outputCount = pair.output->out_ch;
    aggregate.out_ch = outputs;
    std::ranges::transform(inputs, aggregate.in_ch.begin(),
                           [&](int channel) { return channel > 0 ? aggregate.inputShift + channel : 0; });
    aggregate.open = true;
    zv_logf(
        aggregate.log,
        "агрегат %s (приватный): часы — вход «%s» (%s), дубль бит в бит с картой; выход «%s» (%s) с коррекцией дрейфа — только слух (R808); каналы агрегата: выход %d,%d, вход %d,%d (сдвиг входа +%d — входы устройства выхода); всего вход %d / выход %d",
        built.uid.c_str(), aggregate.inputName.c_str(), aggregate.inputUid.c_str(), aggregate.outputName.c_str(),
        aggregate.outputUid.c_str(), outputs[0], outputs[1], aggregate.in_ch[0], aggregate.in_ch[1],
        aggregate.inputShift, built.in_ch, built.out_ch);
}

int build(zv_agg& aggregate, DevicePair pair, ChannelPair outputs, ChannelPair inputs) {
    const zv_agg_hal& hal = aggregate.hal;
    zv_log* log = aggregate.log;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) {
            pause(hal, kPauseBeforeAttemptMs[attempt - 1]);
            pair = lookUp(hal, pair.output->uid, pair.input->uid);
        }
        if (!pair.output || !pair.input) {
            zv_logf(log, "агрегат: к пересборке устройства %s нет", pair.output ? "входа" : "выхода");
            return pair.output ? kAggInputMissing : kAggOutputMissing;
        }
        const zv_agg_desc description = zv_agg_desc_make(pair.output->uid, pair.input->uid, ::getpid(), nextSequence++);
        if (hal.create(description, log) != 0) {
            zv_logf(log, "агрегат «%s» + «%s»: не создался", pair.output->name.c_str(), pair.input->name.c_str());
            return kAggFailed;
        }
        zv_agg_dev seen;
        if (appearsComplete(hal, description.uid, pair, seen)) {
            adopt(aggregate, seen, pair, outputs, inputs);
            return kAggOk;
        }
        zv_logf(
            log,
            "агрегат %s: не появился с каналами вход %d + %d за 2 с (видно: вход %d, выход %d; сборка %d из %d) — убираю%s",
            description.uid.c_str(), pair.output->in_ch, pair.input->in_ch, seen.in_ch, seen.out_ch, attempt, kAttempts,
            attempt < kAttempts ? ", пересобираю" : " (попыток больше нет)");
        hal.destroy(description.uid, log);
    }
    return kAggFailed;
}

} // namespace

int zv_agg_open(zv_agg& aggregate, const zv_agg_hal& hal, std::string_view output, std::string_view input,
                ChannelPair outputs, ChannelPair inputs, zv_log* log) {
    aggregate = {.hal = hal, .log = log};
    const DevicePair pair = lookUp(aggregate.hal, output, input);
    if (!pair.output) zv_logf(log, "агрегат: устройства выхода «%s» нет", std::string(output).c_str());
    if (!pair.input) zv_logf(log, "агрегат: устройства входа «%s» нет", std::string(input).c_str());
    if (!pair.output) return kAggOutputMissing;
    if (!pair.input) return kAggInputMissing;
    if (!hasChannels(pair, outputs, inputs, log)) return kAggFailed;
    zv_agg_sweep(aggregate.hal, log);
    return build(aggregate, pair, outputs, inputs);
}

void zv_agg_close(zv_agg& aggregate) {
    if (!aggregate.open) return;
    aggregate.open = false;
    if (aggregate.hal.destroy(aggregate.uid, aggregate.log) == 0) {
        zv_logf(aggregate.log, "агрегат %s: удалён", aggregate.uid.c_str());
    } else {
        zv_logf(aggregate.log, "агрегат %s: удалить не удалось (уберёт подчистка при следующем старте)",
                aggregate.uid.c_str());
    }
    aggregate.uid.clear();
}

int zv_agg_missing(const zv_agg& aggregate) {
    if (!aggregate.open) return 0;
    const std::vector<zv_agg_dev> devices = aggregate.hal.list();
    return (withUid(devices, aggregate.outputUid) ? 0 : kAggOutputMissing) |
           (withUid(devices, aggregate.inputUid) ? 0 : kAggInputMissing);
}

int zv_agg_same(const zv_agg_hal& hal, std::string_view output, std::string_view input) {
    const DevicePair pair = lookUp(hal, output, input);
    if (!pair.output || !pair.input) return -1;
    return pair.output->uid == pair.input->uid;
}

int zv_agg_same_clock(const zv_agg_hal& hal, std::string_view output, std::string_view input) {
    const DevicePair pair = lookUp(hal, output, input);
    if (!pair.output || !pair.input) return -1;
    return pair.output->uid == pair.input->uid || (pair.output->clock != 0 && pair.output->clock == pair.input->clock);
}

int zv_agg_sweep(const zv_agg_hal& hal, zv_log* log) {
    int removed = 0;
    for (const zv_agg_dev& device : hal.list()) {
        const int pid = zv_agg_uid_pid(device.uid);
        if (pid < 0 || !device.is_agg || zv_agg_pid_alive(pid)) continue;
        if (hal.destroy(device.uid, log) == 0) {
            zv_logf(log, "агрегат: убран осиротевший %s (процесс %d мёртв)", device.uid.c_str(), pid);
            ++removed;
        } else {
            zv_logf(log, "агрегат: осиротевший %s не удалился", device.uid.c_str());
        }
    }
    return removed;
}

int zv_agg_uid_pid(std::string_view uid) {
    if (!uid.starts_with(kUidPrefix)) return -1;
    uid.remove_prefix(kUidPrefix.size());
    int pid = 0;
    const char* afterDigits = std::from_chars(uid.data(), uid.data() + uid.size(), pid).ptr;
    return pid > 0 && uid.substr(afterDigits - uid.data()).starts_with('.') ? pid : -1;
}

bool zv_agg_pid_alive(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

zv_agg_desc zv_agg_desc_make(const std::string& outputUid, const std::string& inputUid, int pid, unsigned sequence) {
    return {.uid = std::string(kUidPrefix) + formatted("%d.%u", pid, sequence),
            .name = "ZOLVANE Aggregate",
            .main_uid = inputUid,
            .sub = {{{.uid = outputUid, .drift = true}, {.uid = inputUid, .drift = false}}},
            .nsub = 2,
            .priv = true};
}

std::uint32_t zv_agg_buf_pick(std::uint32_t requestedFrames) {
    return std::max(requestedFrames, kSmallestBufferFrames);
}

std::string zv_agg_pair_key(const std::string& outputUid, const std::string& inputUid) {
    return outputUid + "+" + inputUid;
}

} // namespace zv
