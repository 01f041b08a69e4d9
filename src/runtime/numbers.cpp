#include "runtime/numbers.h"

#include "runtime/c_locale.h"

#include <QByteArray>
#include <charconv>
#include <cstdlib>

namespace zv {
namespace {

template <class Integer>
std::optional<Integer> parseWhole(QStringView text) {
    if (text.size() > 1 && text[0] == u'+' && text[1] != u'-') text = text.sliced(1);
    const QByteArray digits = text.toLatin1();
    const char* const end = digits.constData() + digits.size();
    Integer value{};
    const auto [stop, error] = std::from_chars(digits.constData(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> parseInteger(QStringView text) {
    return parseWhole<std::int64_t>(text);
}

std::optional<std::uint64_t> parseUnsigned(QStringView text) {
    return parseWhole<std::uint64_t>(text);
}

std::optional<int> parseInt32(QStringView text) {
    return parseWhole<int>(text);
}

std::optional<double> parseReal(QStringView text) {
    if (text.isEmpty() || text.front().isSpace()) return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    char* stop = nullptr;
    const double value = strtod_l(bytes.constData(), &stop, cLocale());
    if (stop != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

std::optional<double> parseFiniteReal(QStringView text) {
    const auto value = parseReal(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

} // namespace zv
