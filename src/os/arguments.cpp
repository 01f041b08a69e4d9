#include "os/arguments.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace zv::os {
namespace {

/// Where a link's scheme and host end; none for a text that does not begin with a URL scheme and its colon.
std::optional<std::size_t> endOfHost(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    const bool scheme = std::ranges::all_of(text.substr(0, colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-';
    });
    if (!scheme) return std::nullopt;
    if (!text.substr(colon + 1).starts_with("//")) return colon + 1;
    return std::min(text.find_first_of("/?#", colon + 3), text.size());
}

/// Overwrites from `from` to the end, so that the process table shows the argument cut there.
void blankFrom(char* argument, std::size_t from) {
    const std::size_t length = std::strlen(argument);
    if (from < length) std::memset(argument + from, 0, length - from);
}

} // namespace

void hideSecretArguments(int argc, char** argv, std::initializer_list<std::string_view> secretOptions) {
    const std::span arguments(argv, static_cast<std::size_t>(std::max(argc, 0)));
    bool secretNext = false;
    for (char* argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
        const std::string_view text(argument);
        if (std::exchange(secretNext, false)) {
            blankFrom(argument, 0);
            continue;
        }
        secretNext = std::ranges::find(secretOptions, text) != secretOptions.end();
        if (const auto end = endOfHost(text)) blankFrom(argument, *end);
    }
}

} // namespace zv::os
