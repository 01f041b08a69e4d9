#include "engine/util/format.h"

#include "os/files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace zv {
namespace {

/// Puts the calling thread into the "C" locale while it lives.
class PlainLocale {
public:
    PlainLocale() : previous_(uselocale(plain())) {}
    ~PlainLocale() { uselocale(previous_); }
    PlainLocale(const PlainLocale&) = delete;
    PlainLocale& operator=(const PlainLocale&) = delete;

private:
    static locale_t plain() {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
        return locale;
    }

    locale_t previous_;
};

} // namespace

std::string vformatted(const char* format, std::va_list values) {
    // Every text that the log keeps whole fits here, and is then formatted once rather than measured first.
    constexpr std::size_t kShortTextBytes = 2048;
    const PlainLocale locale;
    std::array<char, kShortTextBytes> shortText;
    std::va_list measured;
    va_copy(measured, values);
    const int length = std::vsnprintf(shortText.data(), shortText.size(), format, measured);
    va_end(measured);
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < shortText.size())
        return {shortText.data(), static_cast<std::size_t>(length)};

    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, values);
    return text;
}

std::string formatted(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    std::string text = vformatted(format, values);
    va_end(values);
    return text;
}

std::optional<double> parsedReal(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    const PlainLocale locale;
    const std::string terminated(text);
    char* end = nullptr;
    const double value = std::strtod(terminated.c_str(), &end);
    return end == terminated.c_str() + terminated.size() ? std::optional(value) : std::nullopt;
}

std::vector<std::string_view> splitAt(char separator, std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, text.find(separator));
        if (!piece.empty()) pieces.push_back(piece);
        text.remove_prefix(std::min(text.size(), piece.size() + 1));
    }
    return pieces;
}

std::string errnoText(int error) {
    return os::errorText(error);
}

} // namespace zv
