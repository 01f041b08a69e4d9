#include "engine/blackbox/recorder.h"
#include "tools/rehearse/take_report.h"

namespace zv::test {
namespace {

using TakeReport = BlackboxTest;

/// The producer's copy of the tags of a session that reached it, as the card heard them.
standin::TakeAssembly producersCopy(const SessionEntry& session, std::initializer_list<zv_range> arrived) {
    standin::TakeAssembly take{.session = session.session, .t0 = 0, .rate = kSecond};
    for (const zv_range& tags : arrived)
        take.add({.firstTag = tags.from, .samples = Recorder::input(session.takeStart + tags.from, tags.length())});
    return take;
}

// Quitting during a take ends the session at once, while the card and the blackbox run on a little: the blackbox
// holds the last frames, which never reached the producer, and keeps them to send again. They are not other frames,
// and neither are frames lost on the way.
TEST_F(TakeReport, CountsWhatNeverReachedTheProducerApartFromWhatArrivedOther) {
    const SessionEntry session = run->beginSession(1);
    run->record(3 * kSecond);
    zv_bb_close(run->box);
    // The studio stopped the take after the performer had gone.
    const zv_range take{kSecond / 2, 7 * kSecond / 2};
    const std::uint64_t held = 5 * kSecond / 2;

    standin::TakeAssembly producer = producersCopy(session, {{0, 3 * kSecond}});
    EXPECT_TRUE(rehearsal::blackboxCopy(folder, producer, {kSecond / 2, 3 * kSecond}).equal());

    struct Case {
        const char* what;
        std::initializer_list<zv_range> arrived;
        std::uint64_t notAtProducer;
    };
    for (const Case& c : {Case{"cut short by the quit", {{0, 5 * kSecond / 2}}, kSecond / 2},
                          Case{"with 256 frames lost on the way", {{0, kSecond}, {kSecond + 256, 3 * kSecond}}, 256}}) {
        producer = producersCopy(session, c.arrived);
        rehearsal::BlackboxCopy copy = rehearsal::blackboxCopy(folder, producer, take);
        EXPECT_EQ(copy.frames, 3 * kSecond) << c.what;
        EXPECT_EQ(copy.held, held) << c.what;
        EXPECT_EQ(copy.differing, 0U) << c.what;
        EXPECT_EQ(copy.notAtProducer, c.notAtProducer) << c.what;
        EXPECT_FALSE(copy.equal()) << c.what;

        producer.samples[2 * 2 * kSecond + 1] = 0.5F;
        copy = rehearsal::blackboxCopy(folder, producer, take);
        EXPECT_EQ(copy.differing, 1U) << c.what;
        EXPECT_EQ(copy.notAtProducer, c.notAtProducer) << c.what;
    }
}

} // namespace
} // namespace zv::test
