#pragma once

#include <cstdint>

namespace zv {

/// The figures of the backing-track memory. `Count` is a plain number in a copy and an atomic in the store.
template <class Count>
struct MemoryFigures {
    Count substitutions{}; ///< Those that filled frames.
    Count filledFrames{};
    Count holes{}; ///< Gaps that memory could not fill.
    Count unfilledFrames{};
    Count emptyEnds{};    ///< Substitutions that ended without filling a frame.
    Count coverageEnds{}; ///< Substitutions that ended inside their gap.
    Count seamsCrossfaded{};
    Count seamsCut{};
    Count liveFrames{};
    Count repeatedFrames{};
    Count lateFrames{};
    Count writtenFrames{};
    Count placelessFrames{};
    Count outOfRangeFrames{};
    Count pages{};
    Count recycledPages{};
    Count bytesInUse{};
    Count anchorsSet{};
    Count pageReadsGivenUp{};
    Count tailsStored{};
    Count tailCuts{};      ///< Seams cut for lack of a tail.
    Count drainPosition{}; ///< A signed stream index; INT64_MIN before the first block.
    Count readPlace{};     ///< A signed place; INT64_MIN while the audio thread does not read.
    Count parkedFrames{};
    Count anchorsRefused{};
    Count readClashes{}; ///< Live writes held back because the audio thread was reading there.
    Count untrustedFrames{};
    Count untrustedStops{};
    Count gridBreaks{};
    Count epochRejects{};
    Count jumpSpanFrames{};
    Count jumpWindowFrames{};
    Count anchorsSkipped{};
    Count lineageCuts{};
    Count lineageRefusals{};
    Count lineageChanges{};
    Count stitchRefusals{};
    Count bufferedFrames{};
    Count copiedBackFrames{};
    Count bufferBytes{};
    Count softEntries{}; ///< Fade-ins of the live track after unfilled gaps.
    Count reEntries{};
};

using zv_mem_stat = MemoryFigures<std::uint64_t>;

} // namespace zv
