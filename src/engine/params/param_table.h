#pragma once

/// The parameters that performer and producer share: mix levels, effects, talk and scene settings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zv {

/// Each is named as on the wire, and its value is its index in the table.
enum class Param : std::uint32_t {
    music,
    voice,
    click,
    click_on,
    mic,
    reverb,
    delay,
    low,
    high,
    comp,
    hear,
    scene,
    pmic,
    talk,
    dim_on,
    dim_db,
    click_bar,
    pan_music,
    pan_voice,
    pan_click,
    pan_talk,
    mute_music,
    mute_voice,
    mute_click,
    mute_talk,
    solo_music,
    solo_voice,
    solo_click,
    solo_talk,
    dl_rv,
    rv_type,
    rv_decay,
    rv_pre,
    rv_lo,
    rv_hi,
    dl_type,
    dl_fb,
    dl_lo,
    dl_hi,
    eq_hp_f,
    eq_lo_f,
    eq_lo_g,
    eq_lo_q,
    eq_lo_t,
    eq_mid_f,
    eq_mid_g,
    eq_mid_q,
    eq_hi_f,
    eq_hi_g,
    eq_hi_q,
    eq_hi_t,
    cp_att,
    cp_rel,
    cp_ratio,
    cp_mk,
    tb,
};

inline constexpr std::size_t kParamCount = static_cast<std::size_t>(Param::tb) + 1;

constexpr std::size_t indexOf(Param param) noexcept {
    return static_cast<std::size_t>(param);
}

enum class zv_pkind : std::uint8_t { level = 1, flag = 2, choice = 3, integer = 4 };

/// Who last set a value. As bits, the same numbers say who may set it.
enum class zv_pwriter : std::uint8_t { none = 0, performer = 1, producer = 2 };

/// One entry of the table. Only the initial value of its kind counts.
struct zv_pdef {
    std::string_view name;
    zv_pkind kind = zv_pkind::level;
    double initialLevel = 0;
    bool initialFlag = false;
    std::string_view initialChoice;
    std::string_view choices; ///< Joined by "|".
    std::uint32_t writers = 0;
    std::int64_t initialInteger = 0;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;

    [[nodiscard]] constexpr bool writableBy(zv_pwriter writer) const noexcept {
        return (writers & static_cast<std::uint32_t>(writer)) != 0;
    }
};

constexpr std::uint32_t zv_pc_table_n() noexcept {
    return kParamCount;
}

/// Null for an index past the table.
const zv_pdef* zv_pc_table(std::uint32_t index) noexcept;

const zv_pdef& definitionOf(Param param) noexcept;
std::optional<Param> paramNamed(std::string_view name) noexcept;

/// Where a word stands among an entry's choices.
std::optional<std::size_t> choicePosition(const zv_pdef& definition, std::string_view word) noexcept;

} // namespace zv
