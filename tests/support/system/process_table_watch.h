#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::test {

/// Reads the command line of every process that it may read, over and over, as another program could, and keeps
/// those that hold one of the secrets.
class ProcessTableWatch {
public:
    explicit ProcessTableWatch(std::vector<std::string> secrets);
    ~ProcessTableWatch();
    ProcessTableWatch(const ProcessTableWatch&) = delete;
    ProcessTableWatch& operator=(const ProcessTableWatch&) = delete;

    /// Each as "PID: its command line".
    [[nodiscard]] std::vector<std::string> seen();
    [[nodiscard]] int rounds() const { return rounds_; }

private:
    void watch();

    const std::vector<std::string> secrets_;
    std::mutex lock_;
    std::vector<std::string> seen_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> rounds_ = 0;
    std::thread thread_;
};

} // namespace zv::test
