#pragma once

#include "standins/producer/take_assembly.h"

#include <gtest/gtest.h>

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

} // namespace zv::test
