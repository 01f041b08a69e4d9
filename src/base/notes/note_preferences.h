#pragma once

/// The notepad's two preferences. Without a store, loading gives the default and saving does nothing.

#include "base/notes/note_vocabulary.h"
#include "runtime/user_defaults.h"

#include <cstdint>

namespace zv {

/// The chosen highlight colour.
namespace NoteMarkerPreference {

inline constexpr const char* key = "notepad.marker";

[[nodiscard]] ZVNoteMarker load(const UserDefaults* store, ZVNoteMarker byDefault);
void save(ZVNoteMarker marker, UserDefaults* store);

} // namespace NoteMarkerPreference

/// The zoom of the text, in percent.
namespace ZVNoteZoom {

inline constexpr const char* key = "notepad.zoom";
inline constexpr int lowest = 50;
inline constexpr int standard = 100;
inline constexpr int highest = 200;
inline constexpr int step = 10;

/// The nearest step within the range.
[[nodiscard]] int clamp(std::int64_t percent);
[[nodiscard]] int load(const UserDefaults* store);
void save(int percent, UserDefaults* store);

} // namespace ZVNoteZoom
} // namespace zv
