#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zv {

/// Remembers for a day, across runs, the pairs of relay and network on which UDP died, each with
/// the hybrid policy's step. Times are seconds since 1970.
class VerdictMemory {
public:
    /// udp-verdict.tsv in the cache folder, or what ZV_UDP_VERDICT_FILE names; empty when that is "off".
    [[nodiscard]] static std::filesystem::path configuredPath();

    /// Takes what is valid of the file. With an empty path nothing is read or written.
    void load(std::filesystem::path path, std::int64_t now);

    /// 0 when there is no verdict.
    [[nodiscard]] int stepOf(const std::string& key, std::int64_t now) const;

    /// A step never falls. When the memory is full, its first entry goes.
    void remember(const std::string& key, int step, std::int64_t now);

    /// False when there was no such verdict.
    bool forget(const std::string& key);

    [[nodiscard]] std::error_code save() const;

    [[nodiscard]] int size() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    static constexpr std::size_t kMaxKeyBytes = 95;

private:
    struct Entry {
        std::string key;
        int step = 0;
        std::int64_t time = 0;
    };

    std::filesystem::path path_;
    std::vector<Entry> entries_;
};

} // namespace zv
