#include "support/takes/recorded_takes.h"

#include "os/files.h"
#include "support/basics/wait.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <stdexcept>

namespace zv::test {
namespace {

nlohmann::json sidecarOf(std::filesystem::path audio) {
    return nlohmann::json::parse(os::readFile(audio.replace_extension(".json")).value_or("{}"));
}

} // namespace

std::vector<std::filesystem::path> filesOfSession(const std::filesystem::path& folder, std::uint64_t session) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".caf") continue;
        for (const auto& span : sidecarOf(entry).value("sessions", nlohmann::json::array())) {
            if (span.at("session") == session) files.push_back(entry);
        }
    }
    return files;
}

RecordedFile readRecorded(const std::filesystem::path& path) {
    const nlohmann::json sidecar = sidecarOf(path);
    const nlohmann::json& span = sidecar.at("sessions").back();
    const auto skippedFrames = span.at("from_frame").get<std::int64_t>();
    const std::uint64_t firstTag =
        sidecar.at("c0").get<std::int64_t>() + skippedFrames - span.at("delta_b").get<std::int64_t>();

    std::vector<float> samples = readAudioFile(path);
    samples.erase(samples.begin(), samples.begin() + std::min(2 * skippedFrames, std::ssize(samples)));
    return {path, {firstTag, firstTag + samples.size() / 2}, samples};
}

std::vector<float> readAudioFile(const std::filesystem::path& path) {
    SF_INFO format{};
    const std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_READ, &format), sf_close);
    if (!file) throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));
    std::vector<float> samples(format.frames * format.channels);
    sf_readf_float(file.get(), samples.data(), format.frames);
    return samples;
}

testing::AssertionResult sameAudio(std::span<const float> actual, std::span<const float> expected) {
    if (actual.empty() || actual.size() != expected.size()) {
        return testing::AssertionFailure() << actual.size() << " samples, not " << expected.size();
    }
    for (std::size_t at = 0; at < actual.size(); ++at) {
        if (std::bit_cast<std::uint32_t>(actual[at]) == std::bit_cast<std::uint32_t>(expected[at])) continue;
        return testing::AssertionFailure() << "frame " << at / 2 << " holds " << actual[at] << ", not " << expected[at];
    }
    return testing::AssertionSuccess();
}

RecordedFile readSpan(const std::filesystem::path& path, std::uint64_t session) {
    const nlohmann::json sidecar =
        nlohmann::json::parse(os::readFile(std::filesystem::path(path).replace_extension(".json")).value_or("{}"));
    const std::vector<float> samples = readAudioFile(path);
    const nlohmann::json& spans = sidecar.at("sessions");
    for (std::size_t at = 0; at < spans.size(); ++at) {
        if (spans[at].at("session") != session) continue;
        const auto from = spans[at].at("from_frame").get<std::int64_t>();
        const std::int64_t to =
            at + 1 < spans.size() ? spans[at + 1].at("from_frame").get<std::int64_t>() : std::ssize(samples) / 2;
        const std::int64_t firstTag = sidecar.at("c0").get<std::int64_t>() + from -
                                      sidecar.at("C").get<std::int64_t>() - spans[at].at("delta_b").get<std::int64_t>();
        return {path,
                {static_cast<std::uint64_t>(firstTag), static_cast<std::uint64_t>(firstTag + to - from)},
                {samples.begin() + 2 * from, samples.begin() + 2 * to}};
    }
    return {path, {}, {}};
}

testing::AssertionResult takeEqualsDisk(const standin::TakeAssembly& take, const std::filesystem::path& folder) {
    return takeEqualsDisk(take, std::vector{folder});
}

testing::AssertionResult takeEqualsDisk(const standin::TakeAssembly& take,
                                        const std::vector<std::filesystem::path>& folders) {
    std::vector<RecordedFile> spans;
    for (const std::filesystem::path& folder : folders) {
        for (const std::filesystem::path& path : filesOfSession(folder, take.session))
            spans.push_back(readSpan(path, take.session));
    }
    std::ranges::sort(spans, {}, [](const RecordedFile& span) { return span.tags.from; });
    std::uint64_t next = take.t0;
    std::uint64_t compared = 0;
    for (const RecordedFile& span : spans) {
        if (span.tags.from != next)
            return testing::AssertionFailure() << span.path << " begins at tag " << span.tags.from << ", not " << next;
        const std::uint64_t to = std::min(span.tags.to, take.end());
        if (to > span.tags.from) {
            const std::size_t count = 2 * (to - span.tags.from);
            testing::AssertionResult same =
                sameAudio(std::span(take.samples).subspan(2 * (span.tags.from - take.t0), count),
                          std::span(span.samples).first(count));
            if (!same) return same << " in " << span.path;
            compared += to - span.tags.from;
        }
        next = span.tags.to;
    }
    if (next < take.end())
        return testing::AssertionFailure() << "the files end at tag " << next << ", the take at " << take.end();
    return testing::AssertionSuccess() << compared << " frames in " << spans.size() << " files";
}

std::uint64_t recordedEnd(std::uint64_t session, const std::vector<std::filesystem::path>& folders) {
    std::uint64_t end = 0;
    for (const std::filesystem::path& folder : folders) {
        for (const std::filesystem::path& path : filesOfSession(folder, session))
            end = std::max(end, readSpan(path, session).tags.to);
    }
    return end;
}

testing::AssertionResult producerHoldsTheRecordedTake(const standin::TakeAssembly& take,
                                                      const std::vector<std::filesystem::path>& folders) {
    if (take.samples.empty())
        return testing::AssertionFailure() << "the producer has nothing of session " << take.session;
    if (!take.isWhole()) {
        const zv_rs missing = take.missing();
        testing::AssertionResult lacks = testing::AssertionFailure() << "the producer lacks";
        for (const zv_range& tags : missing) lacks << " tags " << tags.from << " to " << tags.to << ",";
        return lacks << " and was refused " << take.notHeld.count << " stretches";
    }
    if (take.conflictingSamples != 0)
        return testing::AssertionFailure() << take.conflictingSamples << " samples arrived twice with other bits";
    testing::AssertionResult same = takeEqualsDisk(take, folders);
    if (!same) return same;
    const std::uint64_t end = recordedEnd(take.session, folders);
    if (end > take.end()) {
        return testing::AssertionFailure() << "the producer's take ends at tag " << take.end() << ", the files at "
                                           << end << ": it lacks their last " << end - take.end() << " frames";
    }
    return same;
}

testing::AssertionResult producerHoldsTheRecordedTake(const standin::Producer& producer, std::uint64_t session,
                                                      const std::vector<std::filesystem::path>& folders,
                                                      std::chrono::milliseconds patience) {
    const std::uint64_t end = recordedEnd(session, folders);
    // Polled without a copy of the take, which holds the producer's thread up.
    static_cast<void>(waitUntil(
        [&] {
            const standin::Producer::TakeProgress take = producer.takeProgress(session);
            return take.whole && take.t0 + take.frames >= end;
        },
        patience));
    return producerHoldsTheRecordedTake(producer.take(session), folders);
}

} // namespace zv::test
