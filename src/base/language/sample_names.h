#pragma once

#include <QString>

/// First names for the two roles, shown wherever a screenshot needs a person.
namespace zv::ZVSampleNames {

inline constexpr const char* producerEN = "Alex";
inline constexpr const char* producerRU = "Алекс";
inline constexpr const char* performerEN = "Nika";
inline constexpr const char* performerRU = "Ника";

[[nodiscard]] inline QString producer(bool russian) {
    return russian ? producerRU : producerEN;
}

[[nodiscard]] inline QString performer(bool russian) {
    return russian ? performerRU : performerEN;
}

} // namespace zv::ZVSampleNames
