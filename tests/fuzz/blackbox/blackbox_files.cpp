// What the blackbox reads back from its folder after a crash: a segment's sidecar and a CAF file's header.
// The folder is the user's, but a crash, a full disk or another program can leave anything in it.

#include "engine/blackbox/caf_file.h"
#include "engine/blackbox/sidecar.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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

void readCaf(std::string_view bytes) {
    static const int file = ::memfd_create("caf", 0);
    if (::ftruncate(file, 0) != 0 ||
        ::pwrite(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    static_cast<void>(zv_caf_open_read("/proc/self/fd/" + std::to_string(file)));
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
