#include "e2e/engine/studio.h"
#include "engine/session/engine_record.h"
#include "os/files.h"

namespace zv::test {
namespace {

using Kind = zv_pce::Kind;

class Exchange : public Studio {
protected:
    void join() {
        producer.emplace();
        startEngine();
        ASSERT_TRUE(waitForEvent(Kind::welcome));
    }

    bool waitForEvent(Kind kind) {
        return waitUntil([&] {
            while (zv_pc_next(engine.get(), event)) {
                if (event.kind == kind) return true;
            }
            return false;
        });
    }

    zv_pce event;
};

TEST_F(Exchange, ParametersAndEventsGoBothWays) {
    join();
    ASSERT_TRUE(waitForEvent(Kind::name));
    EXPECT_EQ(event.text, "Producer");

    producer->setParam("reverb", {.kind = zv_pkind::level, .level = 0.9});
    ASSERT_TRUE(waitForEvent(Kind::param));
    EXPECT_EQ(zv_pc_table(event.param)->name, "reverb");
    EXPECT_EQ(zv_pc_set_choice(engine.get(), "rv_type", "hall"), 0);
    EXPECT_TRUE(waitUntil([&] { return producer->performer().params["rv_type"].choice == "hall"; }));

    producer->sendEvent(standin::bytesEvent("lyrics", "la la"));
    producer->sendEvent(standin::numberEvent("rec_on", 3));
    ASSERT_TRUE(waitForEvent(Kind::recordingOn));
    EXPECT_EQ(zv_pc_lyrics(engine.get()), "la la");
    EXPECT_EQ(zv_pc_bb_clear(engine.get()), -1);
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.bpm == 120 && state.e_rtt > 0; }));
}

TEST_F(Exchange, NotebookAndSideChannelGoBothWays) {
    join();
    const notebook::Id tab = producer->shareNotebookTab("Verse", "one");
    ASSERT_TRUE(waitUntil([&] { return zv_pc_nt_text(engine.get(), tab) == "one"; }));
    EXPECT_EQ(zv_pc_nt_tabs(engine.get()).at(0).name, "Verse");

    const std::string longText(20'000, 'x');
    EXPECT_EQ(zv_pc_nt_edit(engine.get(), tab, longText), 0);
    EXPECT_EQ(zv_pc_blob_send(engine.get(), "blob.up"), kBlobQueued);
    producer->sendEvent(standin::bytesEvent("blb", "blob.down"));
    EXPECT_TRUE(waitUntil([&] {
        std::string text;
        producer->withNotebook([&](zv_nt& book) { text = zv_nt_text(*zv_nt_find(book, tab)); });
        return text == longText && !producer->performer().blobLines.empty();
    }));
    EXPECT_TRUE(waitUntil([&] { return zv_pc_blob_next(engine.get()) == "blob.down"; }));
}

TEST_F(Exchange, ANotebookFloodedWithTabsStopsAtItsBoundSaysSoAndGoesOn) {
    join();
    const notebook::Id tab = producer->shareNotebookTab("Verse", "one");
    ASSERT_TRUE(waitUntil([&] { return zv_pc_nt_text(engine.get(), tab) == "one"; }));
    std::string names;
    for (std::uint64_t clock = 1000; clock < 1000 + 2 * notebook::kMaxTabs; ++clock)
        names += "N " + std::to_string(notebook::idOf(clock, notebook::Role::producer)) + " 1 flood\n";
    producer->sendEvent(standin::bytesEvent("nts", names));
    producer->withNotebook([&](zv_nt& book) { zv_nt_set_text(book, tab, "one two"); });
    ASSERT_TRUE(waitUntil([&] { return zv_pc_nt_text(engine.get(), tab) == "one two"; }));

    EXPECT_EQ(zv_pc_nt_tabs(engine.get()).size(), notebook::kMaxTabs);
    const zv_ntread read = zv_pc_nt_read(engine.get(), 2);
    ASSERT_EQ(read.tabs.size(), 2U);
    EXPECT_EQ(read.tabs[0].text, "one two");
    EXPECT_EQ(read.tabs[0].name, "Verse");
    EXPECT_TRUE(read.producerSpeaksVersion2);
    EXPECT_TRUE(waitUntil([&] {
        return os::readFile(logPath).value_or("").find("БЛОКНОТ: строк продюсера сверх пределов блокнота — 257") !=
               std::string::npos;
    }));
}

TEST_F(Exchange, MetersAndSpectrumReachBothScreens) {
    config.sim_voice = 0.5;
    join();
    zv_pc_analyzer(engine.get(), true);
    EXPECT_TRUE(waitUntil([&] {
        producer->sendEvent(standin::numberEvent("an", 1));
        zv_meter_snap meters;
        zv_meter_snapshot(zv_pc_meters(engine.get()), meters);
        const auto events = producer->performer().events;
        return meters.points[meter_point::take].levels.heldDb[0] > -20 && meters.spectrumBands == 56 &&
               events.contains("mt") && events.contains("sp");
    }));
}

TEST_F(Exchange, SessionsComeAndGoOnARunningEngine) {
    const os::Key key = os::randomKey();
    const os::Key otherKey = os::randomKey();
    producer.emplace(standin::ProducerOptions{.link = {.roomKey = key}});
    engine = zv_pc_start(config);
    EXPECT_EQ(zv_pc_detach(engine.get()), -1);

    ASSERT_EQ(zv_pc_attach(engine.get(), {.connect = producer->address(), .room_secret = &otherKey}), 0);
    ASSERT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.seal_state == zv_seal_state::mismatch; }));
    EXPECT_EQ(producer->performer().sessionsOpened, 0);

    std::atomic<bool> talked{false};
    zv_pc_detach(engine.get());
    ASSERT_EQ(
        zv_pc_attach(engine.get(),
                     {.connect = producer->address(), .room_secret = &key, .talk_push = [&](auto) { talked = true; }}),
        0);
    EXPECT_TRUE(waitForSnapshot([&](const zv_pc_snap& state) { return state.live && talked; }));
    EXPECT_EQ(snapshot().path, zv_link_path::tcp);

    EXPECT_EQ(zv_pc_detach(engine.get()), 0);
    EXPECT_TRUE(waitUntil([&] { return producer->performer().byes == 1; }));
    const std::uint64_t cycles = snapshot().io_cycles;
    EXPECT_TRUE(waitForSnapshot([&](const zv_pc_snap& state) { return !state.linked && state.io_cycles > cycles; }));
    // Our BYE ends the producer's session as its own would: the engine neither waits for it nor warns of its link.
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return !state.peer_linked && !state.weak; }));
}

TEST_F(Exchange, ALinkComesBackWithTheLocalNetwork) {
    join();
    engine->lanDenied = true;
    ASSERT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return !state.linked && state.weak; }));
    engine->lanDenied = false;
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.live; }));
}

TEST_F(Exchange, ARateThatCannotBeServedIsAdmittedUntilTheProjectChanges) {
    producer.emplace(standin::ProducerOptions{.rate = 192000});
    startEngine();
    ASSERT_TRUE(waitUntil([&] { return producer->performer().rateRefusals >= 1; }));
    producer->set(&standin::ProducerSwitches::welcomes, false);
    ASSERT_TRUE(
        waitForSnapshot([](const zv_pc_snap& state) { return state.rate_refused == 192000 && state.stat_no_welcome; }));
    const auto hello = producer->performer().helloPayload;
    EXPECT_TRUE(standin::readHello({.payload = hello}).value().caps & ZV_CAP_RATE_MISS);

    producer->changeRate(48000);
    producer->set(&standin::ProducerSwitches::welcomes, true);
    EXPECT_TRUE(waitForSnapshot([](const zv_pc_snap& state) { return state.live && state.rate_refused == 0; }));
}

} // namespace
} // namespace zv::test
