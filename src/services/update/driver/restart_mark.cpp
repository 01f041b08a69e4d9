#include "services/update/driver/restart_mark.h"

#include "os/clock.h"
#include "os/files.h"
#include "os/folders.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

namespace zv::RestartMark {
namespace {

constexpr const char* kMarkFile = "restart-audio";
constexpr const char* kAnswerFile = "restart-audio.result";
/// The package writes a word; what is longer is no answer of its.
constexpr std::size_t kMaxAnswerBytes = 4096;

void removeIfThere(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

std::filesystem::path folder() {
    return os::folder(os::Folder::data) / "Vantrell/Install";
}

bool write(const std::filesystem::path& folder) {
    removeIfThere(folder / kAnswerFile);
    return !os::writeFileAtomically(folder / kMarkFile, std::to_string(saturate(os::unixSeconds())) + '\n');
}

std::optional<QString> result(const std::filesystem::path& folder) {
    // The package writes it: a pipe in its place must not hold up the watch of the install, nor a huge file be read.
    const auto bytes = os::readStoredFile(folder / kAnswerFile, kMaxAnswerBytes);
    const auto text = bytes ? fromStrictUtf8(*bytes) : std::nullopt;
    if (!text) return std::nullopt;
    return text->trimmed();
}

void clear(const std::filesystem::path& folder) {
    removeIfThere(folder / kMarkFile);
    removeIfThere(folder / kAnswerFile);
}

} // namespace zv::RestartMark
