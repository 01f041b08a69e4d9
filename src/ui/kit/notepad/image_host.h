#pragma once

#include "base/notes/note_format.h"
#include "base/notes/note_images.h"
#include "ui/kit/notepad/note_strings.h"

#include <memory>
#include <vector>

namespace zv {

/// How one image of a note is drawn.
struct ZVNoteImageLook {
    enum class Kind {
        plain,      ///< the picture itself
        upload,     ///< an own image on its way
        download,   ///< an image that is not here yet
        loadFailed, ///< its reception failed
        stopped,    ///< an own upload that failed or was cancelled
        held,       ///< the other side stopped sending it
    };

    Kind kind = Kind::plain;
    bool delivered = false; ///< for `plain`: with the double tick

    // For `upload` and `download`.
    int done = 0;
    int total = 0;
    bool waiting = false; ///< the link is down

    bool operator==(const ZVNoteImageLook&) const = default;
};

/// What the notepad's views know of images: the store, and the texts that go with them. Main thread.
struct ZVNoteImageHost {
    std::shared_ptr<ZVNoteImages> images; ///< may be null
    ZVNoteImageStrings strings = {};
    bool plain = false; ///< looks follow the state alone and never show a transfer

    [[nodiscard]] ZVImageState state(const QString& id) const;
    [[nodiscard]] ZVNoteImageLook look(const ZVNoteImageRef& ref) const;

    /// Whether no look can change any more by itself.
    [[nodiscard]] bool settled(const std::vector<ZVNoteImageRef>& refs) const;

    bool operator==(const ZVNoteImageHost&) const = default;
};

} // namespace zv
