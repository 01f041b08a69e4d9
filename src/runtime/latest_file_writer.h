#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zv {

/// Keeps a file equal to the latest content handed in, without making the caller wait for the disk.
/// Each write is atomic; content that is replaced before its turn is never written.
class LatestFileWriter {
public:
    /// Runs on the writer's thread before the first write, and again before the next while it fails; no content is
    /// written until it has succeeded, so that what stands at the path is never replaced unkept.
    using Preparation = std::function<std::error_code()>;

    explicit LatestFileWriter(std::filesystem::path path, Preparation beforeFirstWrite = {})
        : path_(std::move(path)), prepare_(std::move(beforeFirstWrite)) {}
    ~LatestFileWriter();

    void write(std::string content);
    /// Waits for the latest content; false when it could not be written.
    bool flush();

private:
    void writeUntilIdle();

    std::filesystem::path path_;
    Preparation prepare_; ///< Empty once it has succeeded.
    std::mutex mutex_;
    std::condition_variable becameIdle_;
    std::optional<std::string> pending_;
    bool busy_ = false;
    bool failed_ = false;
    std::thread thread_;
};

} // namespace zv
