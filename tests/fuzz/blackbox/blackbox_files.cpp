// What the blackbox reads back from its folder after a crash: a segment's sidecar and a CAF file's header.
// The folder is the user's, but a crash, a full disk or another program can leave anything in it.

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/sidecar.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using namespace zv;

/// What is read must be what is written again: a sidecar written from a read one reads back the same.
void readSidecar(std::string_view text) {
    const auto sidecar = blackbox::parseSidecar(text);
    if (!sidecar) return;
    const std::string written = blackbox::formatSidecar(*sidecar);
    const auto again = blackbox::parseSidecar(written);
    if (!again || blackbox::formatSidecar(*again) != written) std::abort();
}

/// One file for every input, in a folder of its own that goes when the run ends: the blackbox opens only plain files
/// that it reaches without a link.
class CafFileOnDisk {
public:
    CafFileOnDisk() {
        std::string folder = (std::filesystem::temp_directory_path() / "caf-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        folder_ = folder;
        file_ = os::FileDescriptor(::open(path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!file_) std::abort();
    }
    ~CafFileOnDisk() { std::filesystem::remove_all(folder_); }

    [[nodiscard]] std::string path() const { return (folder_ / "segment.caf").string(); }

    void hold(std::string_view bytes) const {
        if (::ftruncate(file_.get(), 0) != 0 ||
            ::pwrite(file_.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::abort();
    }

private:
    std::filesystem::path folder_;
    os::FileDescriptor file_;
};

void readCaf(std::string_view bytes) {
    static const CafFileOnDisk file;
    file.hold(bytes);
    static_cast<void>(zv_caf_open_read(file.path()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    readSidecar(input);
    readSidecar(R"({"c0": 0, "C": 0, "frames": 0, "sessions": [)" + std::string(input));
    readCaf(input);
    readCaf(std::string("caff\0\1\0\0", 8) + std::string(input));
    return 0;
}
