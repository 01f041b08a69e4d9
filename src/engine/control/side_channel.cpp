#include "engine/control/side_channel.h"

#include "engine/util/cycle_code.h"

#include <algorithm>

namespace zv {
namespace {

constexpr std::size_t kMaxLineBytes = 32768;
constexpr std::size_t kOutgoingLines = 4;
constexpr std::size_t kIncomingLines = 16;

bool isValidLine(std::string_view line) {
    const auto isPrintable = [](char character) { return character >= ' ' && character <= '~'; };
    return line.starts_with("blob.") && line.size() <= kMaxLineBytes && std::ranges::all_of(line, isPrintable);
}

} // namespace

void SideChannel::setLinked(bool linked) {
    linked_ = linked;
    outgoing_.clear();
    if (linked) ++counters_.links;
}

int SideChannel::queueOutgoing(std::string_view line) {
    if (!linked_ && isValidLine(line)) return kBlobNotLinked;
    return enqueue(outgoing_, kOutgoingLines, line);
}

ZV_SESSION_ROUND_CODE const std::string* SideChannel::nextOutgoing() const {
    return outgoing_.empty() ? nullptr : &outgoing_.front();
}

void SideChannel::markSent() {
    outgoing_.pop_front();
    ++counters_.sent;
}

int SideChannel::receive(std::string_view line) {
    const int result = enqueue(incoming_, kIncomingLines, line);
    if (result == kBlobQueued) ++counters_.received;
    return result;
}

std::optional<std::string> SideChannel::takeIncoming() {
    if (incoming_.empty()) return std::nullopt;
    std::string line = std::move(incoming_.front());
    incoming_.pop_front();
    return line;
}

int SideChannel::enqueue(std::deque<std::string>& queue, std::size_t capacity, std::string_view line) {
    if (!isValidLine(line)) {
        ++counters_.invalid;
        return kBlobInvalid;
    }
    if (queue.size() == capacity) {
        ++counters_.dropped;
        return kBlobQueueFull;
    }
    queue.emplace_back(line);
    return kBlobQueued;
}

} // namespace zv
