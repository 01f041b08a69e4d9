#pragma once

#include "session/model/session_model.h"
#include "ui/kit/design/live.h"

// A session's shared parameters as values that controls edit. A write that the model refuses is silent.

namespace zv {

[[nodiscard]] inline Binding<double> cueDBBinding(SessionModel& model, const QString& channel) {
    return {[&model, channel] { return model.cueDB(channel); },
            [&model, channel](double db) { model.setCueDB(channel, db); }};
}

[[nodiscard]] inline Binding<bool> flagBinding(SessionModel& model, const QString& key) {
    return {[&model, key] { return model.flag(key); },
            [&model, key](bool on) { model.set(key, ParamValue::flag(on)); }};
}

/// Opens or closes the text panel, unless it already is so.
inline void showTextPanel(SessionModel& model, bool open) {
    if (model.textOpen() != open) model.toggleLyrics();
}

} // namespace zv
