#pragma once

#include "engine/params/param_value.h"

#include <cstdint>
#include <string>

namespace zv {

/// One engine event for the application. Members that its kind does not use are zero.
struct zv_pce {
    enum class Kind : std::uint32_t {
        param = 1,    ///< `param` changed to `pval`.
        welcome,      ///< The producer accepted the session; `text` is its name as last received.
        bye,          ///< The producer left.
        name,         ///< `text` is the producer's name.
        recordingOn,  ///< `first` is the take.
        recordingOff, ///< `first` is the take.
        saved,        ///< `first` is the take, `second` the number of takes today.
        today,        ///< `first` is the number of takes today.
        lyrics,       ///< `first` is their length in bytes.
        studio,       ///< Sample rate, sample width and tempo in tenths of a beat a minute.
        notebook,     ///< The notebook changed.
        takeFill,     ///< The take, its fill state and the percentage.
    };

    Kind kind{};
    std::uint32_t param = 0; ///< An index of `zv_pc_table`.
    zv_pval pval;
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::string text;
    std::int64_t third = 0;
};

} // namespace zv
