#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

/// A picture's chroma as two planes of their own, Cb and Cr, each (width + 1) / 2 bytes a row for (height + 1) / 2
/// rows: the way an encoder reads it. A source that draws its own pictures can hand it over beside the NV12 picture,
/// so that nobody splits the interleaved chroma again. Its bytes do not change while anyone holds it.
struct SplitChroma {
    std::shared_ptr<const std::vector<std::uint8_t>> cb;
    std::shared_ptr<const std::vector<std::uint8_t>> cr;

    [[nodiscard]] bool fits(std::size_t bytes) const { return cb && cr && cb->size() == bytes && cr->size() == bytes; }
};

/// Planes of bytes that are written once and then only read, each handed out again once nobody else holds it, so
/// that thirty pictures a second need no allocation. Any thread.
class PlaneShelf {
public:
    /// Keeps up to `kept` planes; past them a plane is a new one, freed by its last holder.
    explicit PlaneShelf(std::size_t kept) : kept_(kept) {}

    /// A plane of `bytes` that nobody else holds, with whatever it held before. Planes of another size are dropped.
    [[nodiscard]] std::shared_ptr<std::vector<std::uint8_t>> take(std::size_t bytes);

private:
    const std::size_t kept_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> planes_;
};

} // namespace zv
