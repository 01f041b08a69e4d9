#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace zv {

/// A per-user install: `versions/BUILD` folders and a `current` link to one of them, which the desktop entry runs.
/// Whenever the process dies, `current` names a complete version. Operations throw `UpdateError`.
class Installation {
public:
    /// The install that `program` (`ROOT/versions/BUILD/bin/NAME`) runs from; none for a build tree or a system
    /// install.
    [[nodiscard]] static std::optional<Installation> of(const std::filesystem::path& program);

    [[nodiscard]] std::int64_t runningBuild() const { return runningBuild_; }
    /// The build that the next start will run.
    [[nodiscard]] std::optional<std::int64_t> currentBuild() const;
    /// The program that the next start will run.
    [[nodiscard]] std::filesystem::path currentProgram() const;

    /// A new empty folder for a download, on the install's own volume.
    [[nodiscard]] std::filesystem::path makeWorkFolder() const;
    /// Refuses, before anything is fetched, what the install's volume has no room for.
    void checkRoom(std::uint64_t bytes) const;

    /// Unpacks a verified package beside the other versions, without making it current; no more than
    /// `unpackedLength` bytes of it. Blocks; any thread.
    void stage(const std::filesystem::path& package, std::int64_t build, std::int64_t unpackedLength,
               const std::function<void(double)>& progress) const;

    /// When the newest feed that was read had been signed; 0 before any, and when the file that keeps it is not a
    /// plain file holding a number alone, which a pipe in its place therefore cannot hold up.
    [[nodiscard]] std::int64_t newestFeed() const;
    /// Remembers a feed that was read, unless a newer one was.
    void noteFeed(std::int64_t published) const;
    /// Switches the link, in one step.
    void activate(std::int64_t build) const;

    /// Removes what interrupted updates left behind, and every version but the running and the current one.
    void removeLeftovers() const;

private:
    Installation(std::filesystem::path root, std::filesystem::path programName, std::int64_t runningBuild)
        : root_(std::move(root)), programName_(std::move(programName)), runningBuild_(runningBuild) {}

    [[nodiscard]] std::filesystem::path versionFolder(std::int64_t build) const;
    void checkComplete(const std::filesystem::path& folder, std::int64_t build) const;

    std::filesystem::path root_;
    std::filesystem::path programName_;
    std::int64_t runningBuild_;
};

} // namespace zv
