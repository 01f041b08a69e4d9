#pragma once

/// What must be settled about the blackbox's folder before the card is touched.

#include "engine/blackbox/folders.h"
#include "engine/session/config.h"

namespace zv {

/// Chooses the folder and creates it. A failure is only logged: the blackbox keeps trying, and has a fallback.
[[nodiscard]] blackbox::FolderChoice prepareRecordingFolder(const zv_pc_cfg& config);

/// Whether the engine may start with the space that is free there.
[[nodiscard]] bool hasRoomToRecord(const zv_pc_cfg& config, const std::string& folder);

} // namespace zv
