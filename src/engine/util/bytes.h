#pragma once

/// The bounds-checked reader and writer behind every binary format of the engine.
///
/// Neither throws nor allocates. The first access past the end makes the object fail for good
/// (reads then give zeros, writes are dropped), so a codec handles all its fields and asks `ok()` once.

#include "os/bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace zv {

static_assert(std::endian::native == std::endian::little, "samples travel as they lie in memory");

using os::asBytes;
using os::asText;
using os::ByteView;
using ByteSpan = os::MutableByteView;

template <typename T>
concept Scalar = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <typename T, std::size_t Extent>
    requires Scalar<std::remove_const_t<T>>
ByteView asBytes(std::span<T, Extent> values) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()};
}

template <Scalar T, std::size_t Extent>
ByteSpan asWritableBytes(std::span<T, Extent> values) noexcept {
    return {reinterpret_cast<std::uint8_t*>(values.data()), values.size_bytes()};
}

template <Scalar T>
T byteSwapped(T value) noexcept {
    auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
    std::reverse(bytes.begin(), bytes.end());
    return std::bit_cast<T>(bytes);
}

/// Reads fields in order, little-endian unless the name says otherwise.
class ByteReader {
public:
    explicit ByteReader(ByteView bytes) noexcept : bytes_(bytes) {}

    [[nodiscard]] bool ok() const noexcept { return ok_; }
    [[nodiscard]] std::size_t position() const noexcept { return position_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    /// Every byte was read, and no more than that.
    [[nodiscard]] bool finished() const noexcept { return ok_ && remaining() == 0; }

    /// A view into the source; empty when fewer than `count` bytes are left.
    ByteView bytes(std::size_t count) noexcept {
        if (!ok_ || count > remaining()) {
            ok_ = false;
            position_ = bytes_.size();
            return {};
        }
        position_ += count;
        return bytes_.subspan(position_ - count, count);
    }
    ByteView rest() noexcept { return bytes(remaining()); }
    std::string_view text(std::size_t count) noexcept { return asText(bytes(count)); }
    void skip(std::size_t count) noexcept { bytes(count); }

    /// A text field of fixed width, up to its first zero byte.
    std::string_view paddedText(std::size_t width) noexcept {
        const std::string_view field = text(width);
        return field.substr(0, field.find('\0'));
    }

    /// Fills `values`; leaves them untouched when the source is too short.
    template <Scalar T, std::size_t Extent>
    void copyTo(std::span<T, Extent> values) noexcept {
        const ByteView source = bytes(values.size_bytes());
        if (!source.empty()) std::memcpy(values.data(), source.data(), source.size());
    }

    template <Scalar T>
    T read() noexcept {
        T value{};
        copyTo(std::span<T, 1>(&value, 1));
        return value;
    }
    template <Scalar T>
    T readBigEndian() noexcept {
        return byteSwapped(read<T>());
    }

    std::uint8_t u8() noexcept { return read<std::uint8_t>(); }
    std::uint16_t u16() noexcept { return read<std::uint16_t>(); }
    std::uint32_t u32() noexcept { return read<std::uint32_t>(); }
    std::uint64_t u64() noexcept { return read<std::uint64_t>(); }
    std::int16_t i16() noexcept { return read<std::int16_t>(); }
    std::int32_t i32() noexcept { return read<std::int32_t>(); }
    std::int64_t i64() noexcept { return read<std::int64_t>(); }
    float f32() noexcept { return read<float>(); }
    double f64() noexcept { return read<double>(); }

private:
    ByteView bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

/// Writes fields in order into the caller's buffer, little-endian unless the name says otherwise.
class ByteWriter {
public:
    explicit ByteWriter(ByteSpan buffer) noexcept : buffer_(buffer) {}

    [[nodiscard]] bool ok() const noexcept { return ok_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return buffer_.size() - position_; }
    /// The bytes written so far; 0 once something did not fit.
    [[nodiscard]] std::size_t size() const noexcept { return ok_ ? position_ : 0; }
    [[nodiscard]] ByteSpan written() const noexcept { return buffer_.first(size()); }

    void fail() noexcept { ok_ = false; }

    /// The next `count` bytes, for the caller to fill; empty when they do not fit.
    ByteSpan reserve(std::size_t count) noexcept {
        if (!ok_ || count > remaining()) {
            fail();
            return {};
        }
        position_ += count;
        return buffer_.subspan(position_ - count, count);
    }

    ByteWriter& bytes(ByteView source) noexcept {
        const ByteSpan target = reserve(source.size());
        if (!target.empty()) std::memmove(target.data(), source.data(), source.size());
        return *this;
    }
    ByteWriter& text(std::string_view text) noexcept { return bytes(asBytes(text)); }
    ByteWriter& zeros(std::size_t count) noexcept {
        std::ranges::fill(reserve(count), std::uint8_t{0});
        return *this;
    }

    /// A text field of fixed width that always ends in at least one zero byte.
    ByteWriter& paddedText(std::string_view value, std::size_t width) noexcept {
        const std::string_view kept = value.substr(0, std::min(value.find('\0'), width - 1));
        return text(kept).zeros(width - kept.size());
    }

    template <Scalar T>
    ByteWriter& write(T value) noexcept {
        return bytes(asBytes(std::span<const T, 1>(&value, 1)));
    }
    template <Scalar T>
    ByteWriter& writeBigEndian(T value) noexcept {
        return write(byteSwapped(value));
    }

    ByteWriter& u8(std::uint8_t value) noexcept { return write(value); }
    ByteWriter& u16(std::uint16_t value) noexcept { return write(value); }
    ByteWriter& u32(std::uint32_t value) noexcept { return write(value); }
    ByteWriter& u64(std::uint64_t value) noexcept { return write(value); }
    ByteWriter& i16(std::int16_t value) noexcept { return write(value); }
    ByteWriter& i32(std::int32_t value) noexcept { return write(value); }
    ByteWriter& i64(std::int64_t value) noexcept { return write(value); }
    ByteWriter& f32(float value) noexcept { return write(value); }
    ByteWriter& f64(double value) noexcept { return write(value); }

private:
    ByteSpan buffer_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

} // namespace zv
