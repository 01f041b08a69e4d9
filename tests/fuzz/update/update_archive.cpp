// What an update package may hold once its download matches the signed feed: any bytes as the archive, which the
// first byte may ask to have the checksum of each tar header made right, so that its names, types, sizes and links
// are read, within an allowance that the first byte also sets. Whether it is unpacked or refused, nothing lies
// outside the folder, every link stays inside it, nothing but files, folders and links is made, no file keeps a
// special mode, and the files hold no more than the allowance.

#include "os/files.h"
#include "services/update/installer/unpack.h"
#include "services/update/installer/update_feed.h"
#include "support/basics/temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace zv;

constexpr std::size_t kBlockBytes = 512;
constexpr std::string_view kTarMagic = "ustar";
constexpr std::size_t kMagicAt = 257;
constexpr std::size_t kChecksumAt = 148;
constexpr std::size_t kChecksumBytes = 8;

/// Each block that carries the magic of a tar header gets the checksum of its bytes.
void fixChecksums(std::string& archive) {
    for (std::size_t at = 0; at + kBlockBytes <= archive.size(); at += kBlockBytes) {
        if (archive.compare(at + kMagicAt, kTarMagic.size(), kTarMagic) != 0) continue;
        archive.replace(at + kChecksumAt, kChecksumBytes, kChecksumBytes, ' ');
        unsigned sum = 0;
        for (std::size_t index = at; index < at + kBlockBytes; ++index)
            sum += static_cast<unsigned char>(archive[index]);
        char digits[kChecksumBytes + 1];
        std::snprintf(digits, sizeof digits, "%06o", sum);
        archive.replace(at + kChecksumAt, 6, digits, 6);
        archive[at + kChecksumAt + 6] = '\0';
    }
}

bool inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

/// Whatever came of the archive stays in `out`, as files, folders and links that lead nowhere else.
void checkUnpacked(const fs::path& root, const fs::path& out, std::int64_t allowance) {
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(root)) beside += entry.path().filename() != "out";
    if (beside != 1) std::abort(); // the archive itself

    std::uintmax_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            const fs::path target = fs::read_symlink(entry.path());
            if (target.is_absolute() || !inside(entry.path().parent_path() / target, out)) std::abort();
        } else if (fs::is_regular_file(status)) {
            const auto mode = status.permissions();
            if (mode != fs::perms(0644) && mode != fs::perms(0755)) std::abort();
            written += entry.file_size();
        } else if (!fs::is_directory(status)) {
            std::abort();
        }
    }
    if (written > static_cast<std::uintmax_t>(allowance)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string archive(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) != 0) fixChecksums(archive);
    const std::int64_t allowance = std::int64_t{64} << (data[0] >> 4);

    const test::TempFolder root;
    if (os::writeFileInPlace(root / "package", archive)) std::abort();
    fs::create_directory(root / "out");
    try {
        unpackArchive(root / "package", root / "out", allowance, [](double fraction) {
            if (!(fraction >= 0 && fraction <= 1)) std::abort();
        });
    } catch (const UpdateError&) {
        // What it made so far is checked as well.
    }
    checkUnpacked(root.path(), root / "out", allowance);
    return 0;
}
