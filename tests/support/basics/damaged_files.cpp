#include "support/basics/damaged_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace zv::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kHugeBytes = 300ULL << 20;

const std::string& garbage() {
    using namespace std::string_view_literals;
    static const std::string bytes = std::string("\x00\xff\xfe{\"\n\x80 ["sv) + std::string(100, '\xc3');
    return bytes;
}

fs::path linkTargetOf(const fs::path& path) {
    return path.parent_path() / (path.filename().string() + ".target");
}

void writeGarbage(const fs::path& path) {
    std::ofstream(path, std::ios::binary) << garbage();
}

std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

} // namespace

const char* nameOf(DamagedFile kind) {
    switch (kind) {
    case DamagedFile::garbage: return "garbage";
    case DamagedFile::empty: return "empty";
    case DamagedFile::huge: return "huge";
    case DamagedFile::link: return "link";
    case DamagedFile::folder: return "folder";
    case DamagedFile::pipe: return "pipe";
    }
    return "?";
}

void plantDamagedFile(const fs::path& path, DamagedFile kind) {
    fs::create_directories(path.parent_path());
    fs::remove_all(path);
    switch (kind) {
    case DamagedFile::garbage: writeGarbage(path); break;
    case DamagedFile::empty: std::ofstream{path}; break;
    case DamagedFile::huge:
        std::ofstream{path};
        fs::resize_file(path, kHugeBytes);
        break;
    case DamagedFile::link:
        writeGarbage(linkTargetOf(path));
        fs::create_symlink(linkTargetOf(path), path);
        break;
    case DamagedFile::folder: fs::create_directory(path); break;
    case DamagedFile::pipe:
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category(), "mkfifo");
        break;
    }
}

bool holdsDamagedFile(const fs::path& path, DamagedFile kind) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    switch (kind) {
    case DamagedFile::garbage: return fs::is_regular_file(status) && contentOf(path) == garbage();
    case DamagedFile::empty: return fs::is_regular_file(status) && fs::file_size(path, error) == 0;
    case DamagedFile::huge: return fs::is_regular_file(status) && fs::file_size(path, error) == kHugeBytes;
    case DamagedFile::link:
        return fs::is_symlink(status) && fs::read_symlink(path, error) == linkTargetOf(path) &&
               contentOf(linkTargetOf(path)) == garbage();
    case DamagedFile::folder: return fs::is_directory(status) && fs::is_empty(path, error);
    case DamagedFile::pipe: return fs::is_fifo(status);
    }
    return false;
}

bool returnsWithoutWaiting(const fs::path& path, const std::function<void()>& read) {
    std::future<void> done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // A reader that waits in open() for a writer gets one, and then the end of the file.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    done.wait();
    return false;
}

void expectEachReadAsNothing(const fs::path& path, const std::function<bool()>& readsNothing) {
    for (const DamagedFile kind : kDamagedFiles) {
        plantDamagedFile(path, kind);
        bool nothing = false;
        EXPECT_TRUE(returnsWithoutWaiting(path, [&] { nothing = readsNothing(); })) << nameOf(kind);
        EXPECT_TRUE(nothing) << nameOf(kind);
        EXPECT_TRUE(holdsDamagedFile(path, kind)) << nameOf(kind);
    }
}

} // namespace zv::test
