#include "engine/blackbox/disk_calls.h"
#include "engine/blackbox/system_hooks.h"
#include "os/file_descriptor.h"
#include "support/basics/temp_folder.h"
#include "support/basics/wait.h"
#include "support/system/namespaces.h"
#include "support/system/threads.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zv::test {
namespace {

using blackbox::DiskCalls;

/// A disk whose reads and writes hang while `held` is set, as a dying one's do, and then go through.
std::atomic<bool> held{false};
std::atomic<int> heldCalls{0};
dev_t heldDisk = 0;

bool isHeld(int descriptor) {
    struct stat status{};
    return held && ::fstat(descriptor, &status) == 0 && status.st_dev == heldDisk;
}

void waitWhileHeld() {
    ++heldCalls;
    static_cast<void>(waitUntil([] { return !held; }, std::chrono::seconds(30)));
    --heldCalls;
}

ssize_t writeWhenLetGo(int descriptor, const void* bytes, std::size_t length, off_t offset) {
    if (isHeld(descriptor)) waitWhileHeld();
    return ::pwrite(descriptor, bytes, length, offset);
}

ssize_t readWhenLetGo(int descriptor, void* bytes, std::size_t length, off_t offset) {
    if (isHeld(descriptor)) waitWhileHeld();
    return ::pread(descriptor, bytes, length, offset);
}

class HangingDisk : public testing::Test {
protected:
    /// A dying disk of its own in `disk`, beside the temporary folder's.
    bool mountDyingDisk() {
        if (!inOwnNamespaces()) return false;
        heldDisk = mountDiskOfItsOwn(disk);
        zv_bb_pwrite = writeWhenLetGo;
        zv_bb_pread = readWhenLetGo;
        return true;
    }

    ~HangingDisk() override {
        held = false;
        EXPECT_TRUE(waitUntil([] { return heldCalls == 0; }));
        zv_bb_pwrite = nullptr;
        zv_bb_pread = nullptr;
    }

    static os::FileDescriptor create(const std::filesystem::path& path) {
        return os::FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    }

    TempFolder temporary;
    std::filesystem::path disk = temporary / "disk";
    std::array<std::uint8_t, 1000> bytes{};
};

// A call on a disk that hangs is given up after the patience, and every further call on that disk fails at once, while
// another disk goes on being written. Once the call returns, the write that was given up is taken back out of its file,
// though the caller has closed its descriptor meanwhile.
TEST_F(HangingDisk, GivesUpACallThatHangsAndHoldsUpNoOtherDisk) {
    if (!mountDyingDisk()) return;
    DiskCalls calls(0.05);
    os::FileDescriptor dying = create(disk / "segment");
    const os::FileDescriptor other = create(temporary / "fallback");
    ASSERT_EQ(calls.write(dying.get(), bytes, 0), 0);

    held = true;
    EXPECT_EQ(calls.write(dying.get(), bytes, 1000), ETIMEDOUT);
    EXPECT_TRUE(calls.hangs(dying.get()));
    EXPECT_EQ(calls.read(dying.get(), bytes, 0), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(heldCalls, 1) << "the read was made on the disk that hangs";
    EXPECT_EQ(calls.write(other.get(), bytes, 0), 0);
    EXPECT_EQ(calls.read(other.get(), bytes, 0), 1000);

    dying.reset();
    held = false;
    ASSERT_TRUE(waitUntil([&] { return !calls.hangsOn(heldDisk); }));
    EXPECT_EQ(std::filesystem::file_size(disk / "segment"), 1000U);
    dying = os::FileDescriptor(::open((disk / "segment").c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_EQ(calls.read(dying.get(), bytes, 0), 1000);

    held = true;
    EXPECT_EQ(calls.read(dying.get(), bytes, 0), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    held = false;
    ASSERT_TRUE(waitUntil([&] { return !calls.hangsOn(heldDisk); }));
    EXPECT_EQ(std::filesystem::file_size(disk / "segment"), 1000U) << "a read that hung cuts nothing";
}

// A write handed over returns at once, and its answer is taken later: a call on the same disk that comes first waits
// for it and keeps its answer. Its patience runs from the handover, so that a write that hangs is given up by whichever
// call comes after that, and is then cut back out of its file once it returns.
TEST_F(HangingDisk, AnswersAHandedOverWriteLaterAndGivesItUpOnceItsPatienceIsOver) {
    if (!mountDyingDisk()) return;
    const os::FileDescriptor dying = create(disk / "segment");
    const auto startedAt = std::chrono::steady_clock::now;
    {
        DiskCalls calls(30);
        held = true;
        ASSERT_EQ(calls.handOver(dying.get(), bytes, 0), 0);
        EXPECT_TRUE(calls.handedOver());
        EXPECT_FALSE(calls.hangs(dying.get())) << "within its patience";
        ASSERT_TRUE(waitUntil([] { return heldCalls == 1; }));
        held = false;
        EXPECT_EQ(calls.answerOfHandedOver(), 0);
        EXPECT_FALSE(calls.handedOver());

        ASSERT_EQ(calls.handOver(dying.get(), bytes, 1000), 0);
        EXPECT_EQ(calls.read(dying.get(), bytes, 1000), 1000) << "the read waited for the write";
        EXPECT_EQ(calls.answerOfHandedOver(), 0);
    }
    for (const bool readFirst : {false, true}) {
        DiskCalls calls(1);
        held = true;
        const auto handedOverAt = startedAt();
        ASSERT_EQ(calls.handOver(dying.get(), bytes, 2000), 0);
        std::this_thread::sleep_until(handedOverAt + std::chrono::milliseconds(1100));
        const auto askedAt = startedAt();
        if (readFirst) {
            EXPECT_EQ(calls.read(dying.get(), bytes, 0), -1);
            EXPECT_EQ(errno, ETIMEDOUT);
        }
        EXPECT_EQ(calls.answerOfHandedOver(), ETIMEDOUT) << readFirst;
        EXPECT_LT(startedAt() - askedAt, std::chrono::seconds(1)) << "no second patience";
        EXPECT_TRUE(calls.hangs(dying.get()));
        EXPECT_EQ(calls.write(dying.get(), bytes, 2000), ETIMEDOUT) << "a further call fails at once";
        held = false;
        ASSERT_TRUE(waitUntil([&] { return !calls.hangs(dying.get()); }));
        EXPECT_EQ(std::filesystem::file_size(disk / "segment"), 2000U) << readFirst;
    }
}

/// How many of the process's descriptors are open on `path`.
int descriptorsOn(const std::filesystem::path& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
}

// Any other call on the disk, as an open, is bounded as its reads and writes are, on the same thread: one that hangs
// is given up, every further call there fails at once, and what it returns after all, a descriptor, is let go of.
TEST_F(HangingDisk, BoundsAnyOtherCallOnTheDiskAsItsReadsAndWrites) {
    if (!mountDyingDisk()) return;
    DiskCalls calls(0.05);
    const os::FileDescriptor dying = create(disk / "segment");
    EXPECT_EQ(calls.bounded(heldDisk, [] { return 7; }), 7);

    held = true;
    const std::filesystem::path other = disk / "other";
    const std::optional<os::FileDescriptor> opened = calls.bounded(heldDisk, [other] {
        if (held) waitWhileHeld();
        return create(other);
    });
    EXPECT_FALSE(opened);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_TRUE(calls.hangs(dying.get()));
    EXPECT_EQ(calls.write(dying.get(), bytes, 0), ETIMEDOUT);
    EXPECT_EQ(calls.call(heldDisk, [] {}), ETIMEDOUT);
    EXPECT_EQ(heldCalls, 1) << "the write was made on the disk that hangs";

    held = false;
    ASSERT_TRUE(waitUntil([&] { return !calls.hangsOn(heldDisk); }));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(descriptorsOn(other), 0);
    EXPECT_EQ(std::filesystem::file_size(disk / "segment"), 0U);
}

TEST_F(HangingDisk, EndsItsCallsWithoutWaitingForOneThatHangs) {
    if (!mountDyingDisk()) return;
    const os::FileDescriptor dying = create(disk / "segment");
    held = true;
    {
        DiskCalls calls(0.05);
        EXPECT_EQ(calls.write(dying.get(), bytes, 0), ETIMEDOUT);
    }
    EXPECT_EQ(heldCalls, 1);
    held = false;
    ASSERT_TRUE(waitUntil([] { return threadsNamed("zv-bb-disk") == 0; }));
    EXPECT_EQ(std::filesystem::file_size(disk / "segment"), 0U);
}

} // namespace
} // namespace zv::test
