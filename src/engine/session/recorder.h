#pragma once

#include "engine/blackbox/blackbox.h"
#include "engine/blackbox/turns.h"
#include "engine/session/config.h"

#include <functional>
#include <optional>

namespace zv {

struct zv_perf;

/// The blackbox as the configuration sets it up, and the thread that keeps it writing, tidy and answering.
class Recorder {
public:
    /// Reads what earlier runs left, and gives the core its resend and inventory queues.
    Recorder(const zv_pc_cfg& config, const blackbox::FolderChoice& folders, zv_perf& perf);

    /// The turns also run `sideJob`, on their thread.
    void start(std::function<void(Ticks now)> sideJob);

    /// Ends the turns, writes what remains and closes the segment, waiting for a disk that hangs no longer than the
    /// patience.
    void close();

    /// Once started, only for the calls that any thread may make.
    [[nodiscard]] zv_bb& box() { return box_; }
    [[nodiscard]] const zv_bb& box() const { return box_; }

private:
    void addFolders(const zv_pc_cfg& config, const blackbox::FolderChoice& folders);
    void applyLimits(const zv_pc_cfg& config);
    void offerResend(const zv_pc_cfg& config);
    void offerInventory(const zv_pc_cfg& config);
    void runChores(double now);

    zv_perf& perf_;
    zv_bb box_;
    std::optional<blackbox::Turns> turns_;
};

} // namespace zv
