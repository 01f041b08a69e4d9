#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zv::os {

/// Owns one open file, socket or pipe and closes it.
class FileDescriptor {
public:
    FileDescriptor() = default;
    /// Takes the result of `open`, `socket` and their like as it is; a negative one owns nothing.
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~FileDescriptor() { reset(); }

    [[nodiscard]] int get() const noexcept { return descriptor_; }
    [[nodiscard]] bool valid() const noexcept { return descriptor_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    /// Gives up ownership without closing.
    [[nodiscard]] int release() noexcept { return std::exchange(descriptor_, -1); }

    /// Leaves errno alone, so that an error path can close first and report afterwards.
    void reset(int replacement = -1) noexcept {
        const int previous = std::exchange(descriptor_, replacement);
        if (previous < 0) return;
        const int savedError = errno;
        ::close(previous);
        errno = savedError;
    }

private:
    int descriptor_ = -1;
};

} // namespace zv::os
