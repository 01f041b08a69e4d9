#include "ui/kit/notepad/image_host.h"

#include <algorithm>

namespace zv {
namespace {

using Kind = ZVNoteImageLook::Kind;

ZVNoteImageLook lookOf(const ZVImageFlight& flight) {
    const auto moving = [&flight](Kind kind) {
        return ZVNoteImageLook{.kind = kind, .done = flight.done, .total = flight.total, .waiting = flight.waiting};
    };
    switch (flight.kind) {
    case ZVImageFlight::Kind::sending: return moving(Kind::upload);
    case ZVImageFlight::Kind::receiving: return moving(Kind::download);
    case ZVImageFlight::Kind::stopped: return {Kind::stopped};
    case ZVImageFlight::Kind::delivered: return {.kind = Kind::plain, .delivered = true};
    case ZVImageFlight::Kind::receivingStopped: return {Kind::held};
    }
    return {};
}

} // namespace

ZVImageState ZVNoteImageHost::state(const QString& id) const {
    return images ? images->image(id) : ZVImageState::unknown();
}

ZVNoteImageLook ZVNoteImageHost::look(const ZVNoteImageRef& ref) const {
    if (images && !plain) {
        if (const auto flight = images->flight(ref.id)) return lookOf(*flight);
    }
    switch (state(ref.id).kind) {
    case ZVImageState::Kind::ready: return {Kind::plain};
    case ZVImageState::Kind::failed: return {Kind::loadFailed};
    default: return {.kind = Kind::download, .total = ref.bytes, .waiting = images && images->offline()};
    }
}

bool ZVNoteImageHost::settled(const std::vector<ZVNoteImageRef>& refs) const {
    return std::ranges::all_of(refs, [this](const ZVNoteImageRef& ref) {
        const ZVNoteImageLook now = look(ref);
        return now.kind == Kind::loadFailed || (now.kind == Kind::plain && !now.delivered);
    });
}

} // namespace zv
