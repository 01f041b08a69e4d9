#pragma once

/// The engine as the application sees it: start it once, attach sessions to it, and poll it.
///
/// Any application thread may call. A null engine is refused, or reads as empty. Unless a function says
/// otherwise it returns 0, or -1 for a refusal. docs/engine.md tells how the engine works inside.

#include "engine/control/event.h"
#include "engine/control/side_channel.h"
#include "engine/meters/meter_snapshot.h"
#include "engine/params/param_value.h"
#include "engine/session/config.h"
#include "engine/session/snapshot.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct zv_pc;

// Starting and stopping.

/// Why a start failed; the log tells more.
namespace start_code {
enum Code : int { ok = 0, badSettings = 1, audioDevice = 2, noMicrophone = 5, lowDiskSpace = 6 };
}

/// Says BYE, closes the recording, logs the run's summaries and frees the engine.
int zv_pc_stop(zv_pc* engine) noexcept;

struct zv_pc_stopper {
    void operator()(zv_pc* engine) const noexcept { zv_pc_stop(engine); }
};
using zv_pc_ptr = std::unique_ptr<zv_pc, zv_pc_stopper>;

/// May take seconds. Null, with a `start_code` in `code`, when the engine cannot start.
[[nodiscard]] zv_pc_ptr zv_pc_start(const zv_pc_cfg& config, int* code = nullptr);
[[nodiscard]] bool zv_pc_running(const zv_pc* engine);

// Sessions. The card keeps running through all of these.

/// Refused while a session is attached.
int zv_pc_attach(zv_pc* engine, const zv_pc_sess& session);
/// Once it returns, the session's talk callbacks are not called again.
int zv_pc_detach(zv_pc* engine);

/// Moves a relayed session to another node, which `restricted` says lies in the restricted region.
int zv_pc_relay_ru(zv_pc* engine, std::string_view address, std::string_view node, bool restricted);
/// How many such moves have been carried out.
[[nodiscard]] std::uint32_t zv_pc_relay_gen(const zv_pc* engine);

// The card that a configuration names; no engine need run.

/// 0 when unknown.
[[nodiscard]] std::uint32_t zv_pc_card_rate(const zv_pc_cfg& config);
int zv_pc_card_rate_set(const zv_pc_cfg& config, std::uint32_t rate);

// Live settings.

int zv_pc_set_talk_gain_db(zv_pc* engine, double decibels);
/// For the headphones and the talkback only; the take stays bit-exact.
int zv_pc_set_in_gain_db(zv_pc* engine, double decibels);
int zv_pc_set_in_monitor(zv_pc* engine, bool on);
void zv_pc_talk_hold(zv_pc* engine, bool pressed);
/// The spectrum also runs for as long as the producer asks for it.
int zv_pc_analyzer(zv_pc* engine, bool on);

/// Deletes what the producer has confirmed. Refused while the producer records.
int zv_pc_bb_clear(zv_pc* engine);
/// Below 0 the limit is automatic, 0 is no limit.
int zv_pc_set_bb_limit(zv_pc* engine, double gigabytes);

// Shared parameters; `zv_pc_table` lists them. The setters write as the performer.

int zv_pc_param(const zv_pc* engine, std::string_view name, zv_pval& value);
int zv_pc_set_level(zv_pc* engine, std::string_view name, double level);
int zv_pc_set_flag(zv_pc* engine, std::string_view name, bool flag);
int zv_pc_set_int(zv_pc* engine, std::string_view name, std::int64_t integer);
int zv_pc_set_choice(zv_pc* engine, std::string_view name, std::string_view choice);

// Polling.

int zv_pc_snapshot(const zv_pc* engine, zv_pc_snap& snapshot);
/// Takes the oldest event, if there is one. The engine keeps the newest 512.
[[nodiscard]] bool zv_pc_next(zv_pc* engine, zv_pce& event);
[[nodiscard]] std::string zv_pc_lyrics(const zv_pc* engine);
/// The producer's sample rate, sample width and tempo in tenths of a beat a minute, once they have arrived.
[[nodiscard]] std::optional<std::array<std::int64_t, 3>> zv_pc_studio(const zv_pc* engine);
/// For `zv_meter_snapshot`, while the engine lives. Null without meters.
[[nodiscard]] const zv_meter_block* zv_pc_meters(const zv_pc* engine);

// The shared notebook.

struct zv_ntinfo {
    std::uint64_t id = 0;
    std::string name;
};

/// The open tabs; `shownTab` gets the one that the producer shows, or 0.
[[nodiscard]] std::vector<zv_ntinfo> zv_pc_nt_tabs(zv_pc* engine, std::uint64_t* shownTab = nullptr);

/// One open tab as the application shows it.
struct zv_ntpage {
    std::uint64_t id = 0;
    std::string name;
    std::string text;   ///< UTF-8.
    std::string format; ///< Its format lines, with the producer's caret.
};

struct zv_ntread {
    std::uint64_t shownTab = 0;
    bool producerSpeaksVersion2 = false;
    std::vector<zv_ntpage> tabs;
};

/// The first `maxTabs` open tabs at once. The CONTROL lock is held only while they are copied, so the network
/// thread never waits for their texts to be made.
[[nodiscard]] zv_ntread zv_pc_nt_read(zv_pc* engine, std::size_t maxTabs);
/// A tab's text; with bit 63 set its format lines, and for that bit alone the producer's version line.
[[nodiscard]] std::string zv_pc_nt_text(zv_pc* engine, std::uint64_t tab);
/// Takes the tab's whole new text, or a packet of edits that begins with the byte 1.
int zv_pc_nt_edit(zv_pc* engine, std::uint64_t tab, std::string_view text);
/// Tells the producer which tab the performer looks at.
int zv_pc_nt_screen(zv_pc* engine, std::uint64_t tab);

// The side channel.

/// Returns `kBlobQueued`, or why not.
int zv_pc_blob_send(zv_pc* engine, std::string_view line);
[[nodiscard]] std::optional<std::string> zv_pc_blob_next(zv_pc* engine);

} // namespace zv
