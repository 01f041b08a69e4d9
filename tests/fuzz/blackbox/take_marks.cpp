// The takes' marks file that the blackbox reads back at start. Its folder may be shared with other users of the
// computer, any of whom can leave anything under its name.

#include "engine/blackbox/take_marks.h"
#include "engine/blackbox/blackbox.h"
#include "support/basics/temp_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zv;

/// One blackbox for every input, over a folder of its own that goes when the run ends.
class MarksFolder {
public:
    MarksFolder() {
        take_.sampleRate = 48'000;
        if (zv_bb_init(box_, take_, folder_.path(), "take-20260101-120000", nullptr) != 0) std::abort();
    }

    /// How many sessions the file read whole; the store holds at least as many, since each has a record.
    void read(std::string_view bytes) {
        const os::FileDescriptor file(
            ::open((folder_ / "bb-marks.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!file || ::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        box_.marks.records.clear();
        const int sessions = zv_bb_marks_load(box_, folder_.path());
        if (sessions < 0 || box_.marks.records.size() > static_cast<std::size_t>(sessions) + 1) std::abort();
    }

private:
    test::TempFolder folder_;
    TakeRecord take_;
    zv_bb box_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MarksFolder folder;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    folder.read(input);
    folder.read("s " + std::string(input));
    return 0;
}
