#include "engine/udp/verdict_memory.h"

#include "engine/udp/hybrid_policy.h"
#include "engine/util/format.h"
#include "os/files.h"
#include "os/folders.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <sstream>

namespace zv {
namespace {

constexpr std::size_t kMaxEntries = 8;
constexpr std::int64_t kLifeSeconds = 86400;
constexpr std::int64_t kClockSlackSeconds = 60;
/// Room for the entries, each line of at most 255 bytes, and as many again that are skipped.
constexpr std::size_t kMaxFileBytes = 64 << 10;

} // namespace

std::filesystem::path VerdictMemory::configuredPath() {
    const char* variable = std::getenv("ZV_UDP_VERDICT_FILE");
    const std::string_view setting = variable ? variable : "";
    if (setting.empty()) return os::folder(os::Folder::cache) / "ZOLVANE/udp-verdict.tsv";
    return setting == "off" ? "" : setting;
}

void VerdictMemory::load(std::filesystem::path path, std::int64_t now) {
    path_ = std::move(path);
    entries_.clear();
    std::istringstream lines(os::readStoredFile(path_, kMaxFileBytes).value_or(""));
    for (std::string line; entries_.size() < kMaxEntries && std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string version;
        Entry entry;
        if (!(fields >> version >> entry.key >> entry.step >> entry.time) || version != "v2") continue;
        const bool isCurrent = entry.time <= now + kClockSlackSeconds && entry.time > now - kLifeSeconds;
        if (isCurrent && entry.key.size() <= kMaxKeyBytes && entry.step >= 1 && entry.step <= zv_hyb::kFinalStep) {
            entries_.push_back(std::move(entry));
        }
    }
}

int VerdictMemory::stepOf(const std::string& key, std::int64_t now) const {
    const auto entry = std::ranges::find(entries_, key, &Entry::key);
    return entry != entries_.end() && entry->time > now - kLifeSeconds ? entry->step : 0;
}

void VerdictMemory::remember(const std::string& key, int step, std::int64_t now) {
    if (const auto entry = std::ranges::find(entries_, key, &Entry::key); entry != entries_.end()) {
        entry->step = std::max(entry->step, step);
        entry->time = now;
        return;
    }
    if (entries_.size() == kMaxEntries) entries_.erase(entries_.begin());
    entries_.push_back({key, step, now});
}

bool VerdictMemory::forget(const std::string& key) {
    return std::erase_if(entries_, [&key](const Entry& entry) { return entry.key == key; }) > 0;
}

std::error_code VerdictMemory::save() const {
    if (path_.empty()) return {};
    std::string content;
    for (const Entry& entry : entries_) {
        content += formatted("v2\t%s\t%d\t%" PRId64 "\n", entry.key.c_str(), entry.step, entry.time);
    }
    return os::writeFileAtomically(path_, content);
}

} // namespace zv
