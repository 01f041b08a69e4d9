#include "base/notes/note_preferences.h"

#include <algorithm>

namespace zv {

ZVNoteMarker NoteMarkerPreference::load(const UserDefaults* store, ZVNoteMarker byDefault) {
    const auto stored = store ? store->text(key) : std::nullopt;
    return noteMarkerFromRawValue(stored.value_or(QString())).value_or(byDefault);
}

void NoteMarkerPreference::save(ZVNoteMarker marker, UserDefaults* store) {
    if (store) store->set(key, rawValue(marker));
}

int ZVNoteZoom::clamp(std::int64_t percent) {
    const auto inRange = int(std::clamp<std::int64_t>(percent, lowest, highest));
    return (inRange + step / 2) / step * step;
}

int ZVNoteZoom::load(const UserDefaults* store) {
    const std::int64_t stored = store ? store->integer(key).value_or(0) : 0;
    return stored == 0 ? standard : clamp(stored);
}

void ZVNoteZoom::save(int percent, UserDefaults* store) {
    if (store) store->set(key, clamp(percent));
}

} // namespace zv
