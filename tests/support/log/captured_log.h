#pragma once

#include "engine/util/log.h"
#include "os/files.h"
#include "support/basics/temp_folder.h"

#include <string>
#include <string_view>

namespace zv::test {

/// An engine log that a test can read back.
class CapturedLog {
public:
    [[nodiscard]] zv_log* get() const { return log_.get(); }

    [[nodiscard]] std::string text() const { return os::readFile(folder_ / "engine.log").value_or(""); }

    /// How often `fragment` has been logged.
    [[nodiscard]] int count(std::string_view fragment) const {
        const std::string all = text();
        int found = 0;
        for (auto at = all.find(fragment); at != std::string::npos; at = all.find(fragment, at + 1)) ++found;
        return found;
    }

private:
    TempFolder folder_;
    zv_log_ptr log_ = zv_log_open(folder_ / "engine.log", false);
};

} // namespace zv::test
