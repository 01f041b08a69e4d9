#pragma once

#include <filesystem>

namespace zv::test {

/// A new empty folder, removed with all it holds by the process that made it.
class TempFolder {
public:
    TempFolder();
    explicit TempFolder(const std::filesystem::path& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    int ownerPid_;
};

} // namespace zv::test
