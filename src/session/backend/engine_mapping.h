#pragma once

/// The engine's records as the application's values.

#include "engine/session/engine.h"
#include "session/model/vocabulary/session_backend.h"

#include <map>

namespace zv {

/// The last known value of a shared parameter, and who set it.
struct MixEntry {
    ParamValue value;
    Party by;

    bool operator==(const MixEntry&) const = default;
};
using EngineMix = std::map<QString, MixEntry>;

namespace EngineMapping {

struct CoreParam {
    QString key;
    std::set<Party> writers;
    std::optional<ParamValue> initial;
};

/// The engine's own parameter table.
[[nodiscard]] std::vector<CoreParam> coreTable();
[[nodiscard]] std::optional<ParamValue> value(const zv_pval& stored);
/// The text from which a new engine takes its mix; empty for an empty one.
[[nodiscard]] std::string initParams(const EngineMix& mix);

/// What one engine event means. The lyrics and the notebook are read only for an event that concerns them.
[[nodiscard]] std::vector<SessionEvent> map(const zv_pce& event, double now, const std::function<QString()>& lyrics,
                                            const std::function<Notebook()>& notes);

/// Sample rate, sample width and tempo in tenths of a beat a minute.
using StudioValues = std::optional<std::array<std::int64_t, 3>>;

/// Every state that a snapshot tells but the card's rate, in the order of reporting. `withoutInput`: the engine was
/// started on a card with no input channel to record from.
[[nodiscard]] std::vector<SessionEvent> states(const zv_pc_snap& snapshot, const StudioValues& studio,
                                               bool withoutInput = false);
[[nodiscard]] SealState seal(zv_seal_state state, int code);
/// `missingDevices` holds the bits of the devices of a pair that are gone.
[[nodiscard]] Troubles troubles(std::uint32_t flags, int missingDevices = 0, bool withoutInput = false);
[[nodiscard]] std::optional<SessionFormat> format(std::uint32_t cardSR, double gridBPM, const StudioValues& studio);

[[nodiscard]] DIRuzozoStats stats(const zv_pc_snap& snapshot, const std::optional<QString>& via);
[[nodiscard]] MeterFrame frame(const zv_meter_snap& snapshot);
[[nodiscard]] Notebook notebook(zv_pc* engine);

} // namespace EngineMapping

} // namespace zv
