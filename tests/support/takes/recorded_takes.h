#pragma once

#include "standins/producer/producer.h"
#include "standins/producer/take_assembly.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zv::test {

/// A blackbox file as independent readers see it.
struct RecordedFile {
    std::filesystem::path path;
    zv_range tags;
    std::vector<float> samples; ///< Of those tags.
};

/// The files whose sidecars name the session.
[[nodiscard]] std::vector<std::filesystem::path> filesOfSession(const std::filesystem::path& folder,
                                                                std::uint64_t session);
[[nodiscard]] RecordedFile readRecorded(const std::filesystem::path& path);
/// Through libsndfile.
[[nodiscard]] std::vector<float> readAudioFile(const std::filesystem::path& path);

/// Compares bits, and names the first frame that differs.
[[nodiscard]] testing::AssertionResult sameAudio(std::span<const float> actual, std::span<const float> expected);
/// What a blackbox file holds of one session: the tags and samples of its span.
[[nodiscard]] RecordedFile readSpan(const std::filesystem::path& path, std::uint64_t session);

/// The producer's take against every file that holds its session, tag by tag and bit for bit: the files follow one
/// another without a gap or an overlap from the take's first tag to at least its end.
[[nodiscard]] testing::AssertionResult takeEqualsDisk(const standin::TakeAssembly& take,
                                                      const std::filesystem::path& folder);
/// The same over the files of all `folders` together.
[[nodiscard]] testing::AssertionResult takeEqualsDisk(const standin::TakeAssembly& take,
                                                      const std::vector<std::filesystem::path>& folders);

/// One past the last tag that the files of `session` in `folders` hold: where the blackbox's copy of it ends, 0 when
/// there is none.
[[nodiscard]] std::uint64_t recordedEnd(std::uint64_t session, const std::vector<std::filesystem::path>& folders);

/// The producer holds the whole take as the blackbox recorded it: nothing missing or given up, nothing that arrived
/// twice with other bits, and every frame of the files, up to their last, equal tag by tag and bit for bit.
/// `takeEqualsDisk` alone looks only as far as the producer's last frame, and passes a take whose end never came.
[[nodiscard]] testing::AssertionResult producerHoldsTheRecordedTake(const standin::TakeAssembly& take,
                                                                    const std::vector<std::filesystem::path>& folders);
/// The same, once the producer has had `patience` to take in what is resent at the pace of the live take. For a
/// session whose recording has ended: of a program that has quit, or of one that went on in a session after it.
[[nodiscard]] testing::AssertionResult producerHoldsTheRecordedTake(const standin::Producer& producer,
                                                                    std::uint64_t session,
                                                                    const std::vector<std::filesystem::path>& folders,
                                                                    std::chrono::milliseconds patience);

} // namespace zv::test
