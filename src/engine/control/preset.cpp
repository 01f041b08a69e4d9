#include "engine/control/preset.h"

#include "engine/util/format.h"

#include <optional>

namespace zv {
namespace {

constexpr std::size_t kMaxLineBytes = 127;
constexpr std::size_t kMaxSummaryBytes = 640;

/// Takes a trailing "@writer" off a value's text. Nothing for an unknown writer.
std::optional<zv_pwriter> takeWriter(std::string_view& text) {
    const auto at = text.rfind('@');
    if (at == std::string_view::npos) return zv_pwriter::none;
    const std::string_view word = text.substr(at + 1);
    text = text.substr(0, at);
    if (word == "producer") return zv_pwriter::producer;
    if (word == "performer") return zv_pwriter::performer;
    return std::nullopt;
}

bool addLine(Preset& preset, std::string_view line) {
    const auto equals = line.find('=');
    if (line.size() > kMaxLineBytes || equals == std::string_view::npos) return false;
    std::string_view text = line.substr(equals + 1);
    const auto writer = takeWriter(text);
    const auto param = paramNamed(line.substr(0, equals));
    if (!writer || !param) return false;
    // The producer's talk button means something only while its link lasts.
    if (*param == Param::tb) return true;

    auto value = parsedValue(*param, text);
    if (!value) return false;
    value->writer = *writer;
    preset.settings.push_back({*param, *value});
    return true;
}

} // namespace

std::string Preset::summary() const {
    std::string text;
    for (const Setting& setting : settings) {
        if (!text.empty()) text += ' ';
        text += std::string(definitionOf(setting.param).name) + '=' + valueText(setting.value);
    }
    return text.substr(0, kMaxSummaryBytes);
}

Preset parsePreset(std::string_view text) {
    Preset preset;
    for (const std::string_view line : splitAt('\n', text)) {
        if (!addLine(preset, line)) preset.hadBadLines = true;
    }
    return preset;
}

} // namespace zv
