#pragma once

/// Enumerations that are stored or sent by name: each case has a `rawValue`, found by argument-dependent lookup.

#include <initializer_list>
#include <optional>
#include <ranges>

namespace zv {
namespace detail {

template <class Case, class Cases, class Name>
std::optional<Case> caseNamed(const Name& name, const Cases& cases) {
    for (const Case& each : cases) {
        if (rawValue(each) == name) return each;
    }
    return std::nullopt;
}

} // namespace detail

/// The case among `cases` whose raw value is `name`; none when no case's is.
template <std::ranges::input_range Cases, class Name>
[[nodiscard]] std::optional<std::ranges::range_value_t<Cases>> caseNamed(const Name& name, const Cases& cases) {
    return detail::caseNamed<std::ranges::range_value_t<Cases>>(name, cases);
}

template <class Case, class Name>
[[nodiscard]] std::optional<Case> caseNamed(const Name& name, std::initializer_list<Case> cases) {
    return detail::caseNamed<Case>(name, cases);
}

} // namespace zv
