#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zv {

/// Keeps a file equal to the latest content handed in, without making the caller wait for the disk.
/// Each write is atomic; content that is replaced before its turn is never written.
class LatestFileWriter {
public:
    explicit LatestFileWriter(std::filesystem::path path) : path_(std::move(path)) {}
    ~LatestFileWriter();

    void write(std::string content);
    /// Waits for the latest content; false when it could not be written.
    bool flush();

private:
    void writeUntilIdle();

    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable becameIdle_;
    std::optional<std::string> pending_;
    bool busy_ = false;
    bool failed_ = false;
    std::thread thread_;
};

} // namespace zv
