#include "engine/params/param_table.h"

#include "engine/util/cycle_code.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

constexpr auto kPerformer = static_cast<std::uint32_t>(zv_pwriter::performer);
constexpr auto kProducer = static_cast<std::uint32_t>(zv_pwriter::producer);
constexpr std::uint32_t kBoth = kPerformer | kProducer;

constexpr zv_pdef level(std::string_view name, double initial, std::uint32_t writers = kBoth) {
    return {.name = name, .kind = zv_pkind::level, .initialLevel = initial, .writers = writers};
}

constexpr zv_pdef flag(std::string_view name, bool initial, std::uint32_t writers = kBoth) {
    return {.name = name, .kind = zv_pkind::flag, .initialFlag = initial, .writers = writers};
}

constexpr zv_pdef choice(std::string_view name, std::string_view initial, std::string_view choices,
                         std::uint32_t writers = kBoth) {
    return {.name = name, .kind = zv_pkind::choice, .initialChoice = initial, .choices = choices, .writers = writers};
}

constexpr zv_pdef pan(std::string_view name) {
    return {.name = name, .kind = zv_pkind::integer, .writers = kBoth, .minimum = -64, .maximum = 63};
}

constexpr std::array<zv_pdef, kParamCount> kTable = {
    level("music", 0.8),
    level("voice", 0.7),
    level("click", 0.5),
    flag("click_on", true),
    flag("mic", true, kPerformer),
    level("reverb", 0.3),
    level("delay", 0),
    level("low", 0.5),
    level("high", 0.5),
    level("comp", 0.3),
    choice("hear", "hear_always", "hear_always|hear_ptt"),
    choice("scene", "video", "video|lyrics|project", kProducer),
    choice("pmic", "auto", "open|ptt|auto", kProducer),
    level("talk", 0.8),
    flag("dim_on", true, kProducer),
    level("dim_db", 0.3, kProducer),
    choice("click_bar", "4", "4|3|6|2|5|7"),
    pan("pan_music"),
    pan("pan_voice"),
    pan("pan_click"),
    pan("pan_talk"),
    flag("mute_music", false),
    flag("mute_voice", false),
    flag("mute_click", false),
    flag("mute_talk", false),
    flag("solo_music", false),
    flag("solo_voice", false),
    flag("solo_click", false),
    flag("solo_talk", false),
    level("dl_rv", 0),
    choice("rv_type", "room", "room|hall"),
    level("rv_decay", 0.598104004501844),
    level("rv_pre", 0.166666666666667),
    level("rv_lo", 0),
    level("rv_hi", 0.646240625180289),
    choice("dl_type", "quarter", "quarter|eighth|dotted|pingpong"),
    level("dl_fb", 0.388888888888889),
    level("dl_lo", 0),
    level("dl_hi", 0.5),
    level("eq_hp_f", 0),
    level("eq_lo_f", 0.5372435736804817),
    level("eq_lo_g", 0.5),
    level("eq_lo_q", 0.3310080232200261),
    choice("eq_lo_t", "shelf", "shelf|bell"),
    level("eq_mid_f", 0.3891926985243873),
    level("eq_mid_g", 0.5),
    level("eq_mid_q", 0.4648064185760209),
    level("eq_hi_f", 0.5804820237218405),
    level("eq_hi_g", 0.5),
    level("eq_hi_q", 0.3310080232200261),
    choice("eq_hi_t", "shelf", "shelf|bell"),
    level("cp_att", 0.5),
    level("cp_rel", 0.46275642631951835),
    level("cp_ratio", 0),
    level("cp_mk", 0.2),
    choice("tb", "old", "old|off|on", kProducer),
};
static_assert(kTable[indexOf(Param::tb)].name == "tb", "the table and the enumeration go in step");

} // namespace

const zv_pdef* zv_pc_table(std::uint32_t index) noexcept {
    return index < kTable.size() ? &kTable[index] : nullptr;
}

ZV_CYCLE_CODE const zv_pdef& definitionOf(Param param) noexcept {
    return kTable[indexOf(param)];
}

std::optional<Param> paramNamed(std::string_view name) noexcept {
    const auto found = std::ranges::find(kTable, name, &zv_pdef::name);
    if (found == kTable.end()) return std::nullopt;
    return static_cast<Param>(found - kTable.begin());
}

std::optional<std::size_t> choicePosition(const zv_pdef& definition, std::string_view word) noexcept {
    std::string_view rest = definition.choices;
    for (std::size_t position = 0; !rest.empty(); ++position) {
        const std::string_view first = rest.substr(0, rest.find('|'));
        if (first == word) return position;
        rest.remove_prefix(std::min(rest.size(), first.size() + 1));
    }
    return std::nullopt;
}

} // namespace zv
