#include "app/process/options.h"

#include "app/process/run_modes.h"

#include <algorithm>
#include <array>

namespace zv {
namespace {

struct Option {
    const char* name;
    bool takesValue;
    /// A run mode without its folder is ignored, as the next one in the order may still run.
    bool valueMayLack = false;
};

/// Every option of an interactive start; the run modes bring their own.
constexpr std::array kOptions{
    // What the start opens, and secrets.
    Option{"--join", true}, Option{"--relay-token", true}, Option{"--relay-token-file", true},
    Option{"--connect", true}, Option{"--hub", true}, Option{"--demo", false}, Option{"--no-rooms-live", false},
    Option{"--relay-only", false}, Option{"--relay-plain", false}, Option{"--allow-loopback", false},
    Option{"--net", true}, Option{"--transport", true}, Option{"--jitter-ms", true},
    // Audio and camera.
    Option{"--sim-card", false}, Option{"--sim-voice", true}, Option{"--device", true}, Option{"--in-device", true},
    Option{"--in-ch", true}, Option{"--out-ch", true}, Option{"--buf-frames", true}, Option{"--in-monitor", true},
    Option{"--in-gain-db", true}, Option{"--talk-device", true}, Option{"--talk-ch", true},
    Option{"--talk-gain-db", true}, Option{"--talk-test", false}, Option{"--synthetic-camera", false},
    Option{"--camera-on", false},
    // Files.
    Option{"--bb-dir", true}, Option{"--bb-seg-min", true}, Option{"--log", true}, Option{"--probe-log", true},
    Option{"--probe-script", true}, Option{"--help", false}};

std::optional<Option> known(const QString& argument) {
    const auto own = std::ranges::find_if(kOptions, [&](const Option& option) { return argument == option.name; });
    if (own != kOptions.end()) return *own;
    for (const RunMode& mode : runModes()) {
        if (argument == mode.option) return Option{mode.option, mode.takes == RunMode::Takes::value, true};
    }
    return std::nullopt;
}

/// "-" alone stands for standard input, and a negative number for itself.
bool looksLikeAnOption(const QString& argument) {
    return argument.size() > 1 && argument.startsWith('-') && !argument[1].isDigit();
}

} // namespace

std::optional<QString> commandLineFault(const QStringList& arguments) {
    if (chooseRunMode(runModes(), arguments)) return std::nullopt;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (!looksLikeAnOption(argument)) continue;
        const std::optional<Option> option = known(argument);
        if (!option) return argument + " is no option of this program";
        if (!option->takesValue) continue;
        if (index + 1 == arguments.size() || looksLikeAnOption(arguments[index + 1])) {
            if (option->valueMayLack) continue;
            return argument + " needs a value after it";
        }
        ++index;
    }
    return std::nullopt;
}

} // namespace zv
