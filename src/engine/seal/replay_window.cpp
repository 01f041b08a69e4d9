#include "engine/seal/replay_window.h"

#include <algorithm>

namespace zv {

ReplayWindow::Verdict ReplayWindow::check(std::uint64_t counter) const noexcept {
    if (counter > highest_) return Verdict::fresh;
    if (highest_ - counter >= kSpan) return Verdict::tooOld;
    const bool marked = (words_[counter / kWordBits % kWords] >> counter % kWordBits & 1) != 0;
    return marked ? Verdict::replayed : Verdict::fresh;
}

void ReplayWindow::commit(std::uint64_t counter) noexcept {
    if (counter > highest_) {
        const std::uint64_t oldWord = highest_ / kWordBits;
        const std::uint64_t entered = std::min<std::uint64_t>(counter / kWordBits - oldWord, kWords);
        for (std::uint64_t step = 1; step <= entered; ++step) words_[(oldWord + step) % kWords] = 0;
        highest_ = counter;
    }
    words_[counter / kWordBits % kWords] |= std::uint64_t{1} << counter % kWordBits;
}

} // namespace zv
