#pragma once

#include <QString>

#include <map>
#include <optional>

/// Counts how often named views refresh from their model, while a measuring tool asks for it.
namespace zv::ZVRedraw {

using Counts = std::map<QString, int>;

/// Assign an empty table to start counting and nothing to stop.
inline std::optional<Counts> counts;

inline void hit(const char* name) {
    if (counts) ++(*counts)[QString::fromUtf8(name)];
}

} // namespace zv::ZVRedraw
