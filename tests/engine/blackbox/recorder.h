#pragma once

#include "engine/blackbox/blackbox.h"
#include "engine/util/log.h"
#include "engine/wire/capabilities.h"
#include "os/files.h"
#include "support/basics/temp_folder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zv::test {

inline constexpr std::uint64_t kSecond = 8000;
inline constexpr std::uint64_t kCardStart = 70'000;
inline constexpr std::int32_t kCompensation = 37;

/// What the card hears at a frame. It differs from frame to frame, and holds negative zeros.
inline std::array<float, 2> inputAt(std::uint64_t frame) {
    return {static_cast<float>(frame % 65'521) / 65'536, frame % 7 == 0 ? -0.0F : -0.25F};
}

/// The fate of a resend request.
struct Resent {
    zv_rs sent;
    zv_rs refused;
};

using Ranges = std::vector<zv_range>;
using Names = std::vector<std::string>;

inline Ranges rangesOf(const zv_rs& set) {
    return {set.begin(), set.end()};
}

/// The ranges as "[0, 1000) [1010, 1100)", or "none".
inline std::string textOf(const Ranges& ranges) {
    std::string text;
    for (const zv_range& range : ranges)
        text += (text.empty() ? "[" : " [") + std::to_string(range.from) + ", " + std::to_string(range.to) + ")";
    return text.empty() ? "none" : text;
}

/// One run of the engine as the blackbox sees it. Destroying it without `zv_bb_close` is a crash.
class Recorder {
public:
    /// `beforeScan` sets what the engine start sets between the two.
    explicit Recorder(const std::string& folder, std::string_view card = "card", zv_log* log = nullptr,
                      const std::function<void(zv_bb&)>& beforeScan = {}) {
        take.sampleRate = kSecond;
        take.compensation = kCompensation;
        take.cardName = card;
        zv_fring_alloc(take.ring, TakeRecord::kRingFrames);
        restartCard(kCardStart);
        zv_bb_init(box, take, folder, "take-20260101-120000", log);
        if (beforeScan) beforeScan(box);
        zv_bb_scan(box);
    }

    TakeRecord take;
    zv_bb box;
    double now = 1000;

    void restartCard(std::uint64_t frame) {
        beginCardRestart();
        take.captureStart = take.captureNext = frame;
        ++take.cardEpoch;
    }

    /// What the callback stores of a card restart before it moves the epoch's start.
    void beginCardRestart() {
        if (take.cardEpoch != 0) take.endedEpochs.record(take.cardEpoch, {take.captureStart, take.captureNext});
    }

    /// A session whose tag 0 is the next frame that the card captures.
    SessionEntry beginSession(std::uint64_t id) {
        const SessionEntry entry{.takeStart = take.captureNext,
                                 .deltaB = static_cast<std::int64_t>(take.captureNext) - kCompensation,
                                 .session = id,
                                 .cardEpoch = take.cardEpoch,
                                 .epoch = 3,
                                 .d = 4800};
        take.sessions.append(entry);
        connect();
        return entry;
    }

    void connect() {
        take.producerCaps = ZV_CAP_BINV | ZV_CAP_BINV11;
        take.connected = true;
    }

    void capture(std::uint64_t frames) {
        for (std::uint64_t i = 0; i < frames; ++i)
            zv_fring_write(take.ring, take.captureNext + i, inputAt(take.captureNext + i));
        take.captureNext += frames;
        ++take.ioCycles;
    }

    std::int64_t record(std::uint64_t frames) {
        capture(frames);
        return zv_bb_step(box);
    }

    static zv_tagset tagset(const SessionEntry& session, std::initializer_list<zv_range> tags) {
        zv_tagset set{.session = session.session, .t0 = session.t0, .epoch = 7, .delayFrames = 480};
        for (const zv_range& range : tags) zv_rs_add(set.tags, range.from, range.to);
        return set;
    }

    void acknowledge(const SessionEntry& session, std::initializer_list<zv_range> tags) {
        take.acks.push(tagset(session, tags));
        runRetention();
    }

    void runRetention() { zv_bb_ret_tick(box, now += 11); }

    /// Asks for tags, and checks that every frame that comes back is the card's, bit for bit.
    Resent resend(const SessionEntry& session, zv_range tags) {
        Resent result;
        zv_rsv_push(resends.get(), tagset(session, {tags}), now);
        for (bool progress = true; std::exchange(progress, false);) {
            zv_bb_resend_serve(box, *resends, now);
            for (; const ResendBlock* block = zv_rsv_pop(*resends); zv_rsv_drop_head(*resends)) {
                progress = true;
                zv_rs_add(result.sent, block->firstTag, block->firstTag + block->frames);
                const std::vector<float> expected = input(session.takeStart + block->firstTag, block->frames);
                EXPECT_EQ(std::memcmp(block->samples.data(), expected.data(), 8 * block->frames), 0) << block->firstTag;
            }
            for (std::optional<zv_tagset> none; (none = zv_rsv_pop_none(*resends)); progress = true) {
                EXPECT_EQ(std::pair(none->epoch, none->delayFrames), std::pair(7U, 480U));
                zv_rs_union(result.refused, none->tags);
            }
        }
        return result;
    }

    /// Whether every tag of `tags` comes back when asked for, bit for bit, and none is refused.
    testing::AssertionResult resendsWhole(const SessionEntry& session, zv_range tags) {
        const Resent resent = resend(session, tags);
        if (rangesOf(resent.sent) == Ranges{tags} && rangesOf(resent.refused).empty())
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "of " << textOf({tags}) << " it sent " << textOf(rangesOf(resent.sent))
                                           << " and refused " << textOf(rangesOf(resent.refused));
    }

    static std::vector<float> input(std::uint64_t firstFrame, std::uint64_t frames) {
        std::vector<float> samples;
        for (std::uint64_t i = 0; i < frames; ++i)
            std::ranges::copy(inputAt(firstFrame + i), std::back_inserter(samples));
        return samples;
    }

    std::unique_ptr<zv_rsv> resends = zv_rsv_new();
};

/// How often `line` stands in `text`.
inline std::size_t timesIn(const std::string& text, const std::string& line) {
    std::size_t times = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++times;
    return times;
}

/// A folder for recordings, on a disk and under a calendar that the test controls.
class BlackboxTest : public testing::Test {
protected:
    static inline std::int64_t freeBytes;
    static inline double daysPassed;
    static inline int failingWrites; ///< How many more writes of samples meet a full disk.

    BlackboxTest() {
        freeBytes = 500'000'000'000;
        daysPassed = 0;
        failingWrites = 0;
        zv_bb_disk_free = [](const char*, int*) { return freeBytes; };
        zv_bb_disk_total = [](const char*, int*) -> std::int64_t { return 150'000'000'000; };
        zv_bb_wall = [] { return static_cast<double>(std::time(nullptr)) + daysPassed * blackbox::kDaySeconds; };
        restoreWrites();
        restart();
    }

    /// Writes of samples as the test's disk makes them: in short pieces, and meeting a full disk while `failingWrites`.
    static void restoreWrites() {
        zv_bb_pwrite = [](int descriptor, const void* bytes, std::size_t length, off_t offset) -> ssize_t {
            if (failingWrites == 0) return ::pwrite(descriptor, bytes, std::min<std::size_t>(length, 50'001), offset);
            --failingWrites;
            errno = ENOSPC;
            return -1;
        };
    }

    ~BlackboxTest() override {
        zv_bb_disk_free = zv_bb_disk_total = nullptr;
        zv_bb_wall = nullptr;
        zv_bb_pwrite = nullptr;
        zv_bb_pread = nullptr;
    }

    /// Ends the run as a kill would, and starts the next within the same second.
    void restart(const std::function<void(zv_bb&)>& beforeScan = {}) {
        run = std::make_unique<Recorder>(folder, "card", log.get(), beforeScan);
    }

    /// What every run of the test has logged.
    [[nodiscard]] std::string logged() const { return os::readFile(temporary / "engine.log").value_or(""); }

    /// The audio files, each name from its "seg" on.
    [[nodiscard]] Names segments() const {
        Names names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().stem();
            if (entry.path().extension() == ".caf") names.push_back(name.substr(name.find("seg")));
        }
        std::ranges::sort(names);
        return names;
    }

    [[nodiscard]] std::string pathOf(const std::string& ending) const {
        return folder + "/take-20260101-120000-" + ending;
    }
    [[nodiscard]] bool hasTrouble(std::uint32_t bit) const { return (run->take.troubles & bit) != 0; }

    TempFolder temporary;
    std::string folder = temporary / "recordings";
    zv_log_ptr log = zv_log_open(temporary / "engine.log", false);
    std::unique_ptr<Recorder> run;
};

} // namespace zv::test
