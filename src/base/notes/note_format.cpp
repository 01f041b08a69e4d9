#include "base/notes/note_format.h"

#include <algorithm>

namespace zv {
namespace {

/// How many positions of the range lie in runs that pass the test.
template <class Test>
std::int64_t coveredLength(const std::vector<ZVNoteRun>& runs, NoteRange range, Test passes) {
    std::int64_t length = 0;
    for (const ZVNoteRun& run : runs) {
        if (passes(run)) length += NoteRange{std::max(run.from, range.lower), std::min(run.to, range.upper)}.length();
    }
    return length;
}

template <class Test>
ZVNoteMix mixOver(const ZVNoteFormat& format, NoteRange range, Test passes) {
    if (range.isEmpty()) {
        const auto before = range.lower > 0 ? format.run(range.lower - 1) : std::nullopt;
        return before && passes(*before) ? ZVNoteMix::on : ZVNoteMix::off;
    }
    const std::int64_t covered = coveredLength(format.runs, range, passes);
    if (covered == 0) return ZVNoteMix::off;
    return covered < range.length() ? ZVNoteMix::mixed : ZVNoteMix::on;
}

/// The run that typing at the range's start would continue; a plain one where there is none.
ZVNoteRun leadingRun(const ZVNoteFormat& format, NoteRange range) {
    return format.run(range.isEmpty() ? std::max(range.lower, 1) - 1 : range.lower).value_or(ZVNoteRun());
}

} // namespace

ZVNoteFormat ZVNoteFormat::branded() const {
    ZVNoteFormat copy = *this;
    copy.paras.clear();
    for (ZVNoteRun& each : copy.runs) each.font = ZVNoteFont::sf;
    return copy;
}

std::optional<ZVNoteRun> ZVNoteFormat::run(int position) const {
    const auto found =
        std::ranges::find_if(runs, [=](const ZVNoteRun& each) { return each.from <= position && position < each.to; });
    return found == runs.end() ? std::nullopt : std::optional(*found);
}

ZVNoteStyle ZVNoteFormat::style(int para) const {
    const auto found = paras.find(para);
    return found == paras.end() ? ZVNoteStyle::body : found->second;
}

ZVNoteMix ZVNoteFormat::state(ZVNoteBits flags, NoteRange range) const {
    return mixOver(*this, range, [flags](const ZVNoteRun& each) { return each.bits.contains(flags); });
}

std::optional<ZVNoteSize> ZVNoteFormat::size(NoteRange range) const {
    if (range.isEmpty()) return leadingRun(*this, range).bits.size();
    const auto lengthOf = [&](ZVNoteSize wanted) {
        return coveredLength(runs, range, [wanted](const ZVNoteRun& each) { return each.bits.size() == wanted; });
    };
    const std::int64_t small = lengthOf(ZVNoteSize::s);
    const std::int64_t large = lengthOf(ZVNoteSize::l);
    if (small == 0 && large == 0) return ZVNoteSize::m;
    const bool anyMedium = lengthOf(ZVNoteSize::m) > 0 || small + large < range.length();
    if (anyMedium || (small > 0 && large > 0)) return std::nullopt;
    return small > 0 ? ZVNoteSize::s : ZVNoteSize::l;
}

bool ZVNoteFormat::highlighted(NoteRange range) const {
    return mixOver(*this, range, [](const ZVNoteRun& each) { return each.marker.has_value(); }) == ZVNoteMix::on;
}

ZVNoteFont ZVNoteFormat::font(NoteRange range) const {
    return leadingRun(*this, range).font;
}

int ZVNoteFormat::para(int position, const QString& text) {
    return int(QStringView(text).first(ZVNotePos::utf16(text, position)).count(u'\n'));
}

} // namespace zv
