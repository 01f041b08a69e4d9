#pragma once

#include "base/notes/enum_words.h"
#include "session/model/vocabulary/param_table.h"
#include "session/model/vocabulary/session_values.h"

#include <variant>

namespace zv {

namespace PerformerCommands {

struct Join {
    bool operator==(const Join&) const = default;
};
struct SetParam {
    QString key;
    ParamValue value;
    bool operator==(const SetParam&) const = default;
};
struct Leave {
    bool operator==(const Leave&) const = default;
};
struct TalkHold {
    bool held;
    bool operator==(const TalkHold&) const = default;
};
struct Camera {
    bool on;
    bool operator==(const Camera&) const = default;
};
/// The whole new text of a tab.
struct NoteEdit {
    NoteTabID tab;
    QString text;
    bool operator==(const NoteEdit&) const = default;
};
/// Which tab the performer has on screen.
struct NoteScreen {
    NoteTabID tab;
    bool operator==(const NoteScreen&) const = default;
};
/// An edit packet: a new tab, a name, images or presence.
struct NoteOps {
    NoteTabID tab;
    QString packet;
    bool operator==(const NoteOps&) const = default;
};
/// Deletes the recordings that the producer has confirmed.
struct ClearConfirmed {
    bool operator==(const ClearConfirmed&) const = default;
};

using Any = std::variant<Join, SetParam, Leave, TalkHold, Camera, NoteEdit, NoteScreen, NoteOps, ClearConfirmed>;

} // namespace PerformerCommands

/// What the model asks of its backend. A command has no result: its effect comes back as events.
using PerformerCommand = PerformerCommands::Any;

/// In the order of the commands.
enum class PerformerCommandKind {
    join,
    setParam,
    leave,
    talkHold,
    camera,
    noteEdit,
    noteScreen,
    noteOps,
    clearConfirmed
};

inline constexpr EnumWords<PerformerCommandKind, std::variant_size_v<PerformerCommand>> kPerformerCommandWords{
    {"join", "setParam", "leave", "talkHold", "camera", "noteEdit", "noteScreen", "noteOps", "clearConfirmed"}};

[[nodiscard]] inline PerformerCommandKind kindOf(const PerformerCommand& command) {
    return static_cast<PerformerCommandKind>(command.index());
}

} // namespace zv
