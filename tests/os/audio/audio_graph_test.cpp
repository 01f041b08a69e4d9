#include "os/audio/audio_graph.h"

#include "os/audio/graph_model.h"
#include "support/system/private_pipewire.h"

#include <gmock/gmock.h>

#include <atomic>

namespace zv::os {
namespace {

using Kind = test::NullDevice::Kind;
using testing::ElementsAre;

std::vector<std::string> uidsOf(AudioGraph& graph) {
    std::vector<std::string> uids;
    for (const AudioDevice& device : graph.devices()) uids.push_back(device.uid);
    return uids;
}

TEST(AudioGraph, ASinkAndASourceOfOneCardAreOneDevice) {
    const std::string card = R"(device.name=usb-card device.description="Desk" device.bus=usb device.vendor.name=Acme)";
    test::PrivatePipeWire daemon({
        {.uid = "desk-out", .kind = Kind::output, .channels = 4, .properties = card},
        {.uid = "desk-in", .kind = Kind::input, .channels = 2, .properties = card + " audio.rate=44100"},
        {.uid = "ears", .name = "Наушники", .kind = Kind::output},
    });
    AudioGraph graph;
    const std::vector<AudioDevice> devices = graph.devices();
    ASSERT_EQ(devices.size(), 2U);

    const AudioDevice& desk = devices[0];
    EXPECT_EQ(desk.uid, "usb-card");
    EXPECT_EQ(desk.name, "Desk");
    EXPECT_EQ(desk.maker, "Acme");
    EXPECT_EQ(desk.bus, AudioBus::usb);
    EXPECT_EQ(desk.inputs.channels(), 2);
    EXPECT_EQ(desk.outputs.channels(), 4);
    EXPECT_THAT(desk.rates, ElementsAre(RateRange{44100, 44100}));
    EXPECT_EQ(desk.sampleRate, 44100U);

    const AudioDevice& ears = devices[1];
    EXPECT_EQ(ears.name, "Наушники");
    EXPECT_EQ(ears.bus, AudioBus::software);
    EXPECT_EQ(ears.inputs.channels(), 0) << "a sink's monitor is not an input";
    EXPECT_EQ(ears.sampleRate, 48000U);
    EXPECT_EQ(ears.bufferFrames, 1024U);

    EXPECT_EQ(graph.defaultUid(AudioDirection::input), std::nullopt);
    daemon.setDefaultInput("desk-in");
    daemon.setDefaultOutput("ears");
    EXPECT_EQ(graph.defaultUid(AudioDirection::input), "usb-card");
    EXPECT_EQ(graph.defaultUid(AudioDirection::output), "ears");
}

TEST(AudioGraph, ADeviceIsListedRemovedAndAddedAgainUnderTheSameUid) {
    test::PrivatePipeWire daemon({{.uid = "card"}, {.uid = "other"}});
    std::atomic<int> changes{0};
    AudioGraph graph;
    graph.onDevicesChanged([&] { ++changes; });
    const auto isAnnounced = [&](const std::function<void()>& change) {
        const int before = changes;
        change();
        return test::waitUntil([&] { return changes > before; });
    };
    const std::optional<AudioDevice> first = graph.device("card");
    ASSERT_TRUE(first);

    ASSERT_TRUE(isAnnounced([&] { daemon.unplug("card"); }));
    EXPECT_THAT(uidsOf(graph), ElementsAre("other"));
    ASSERT_TRUE(isAnnounced([&] { daemon.plug({.uid = "card"}); }));
    EXPECT_THAT(uidsOf(graph), ElementsAre("other", "card"));
    EXPECT_EQ(graph.device("card"), first);

    ASSERT_TRUE(isAnnounced([&] { daemon.kill(); }));
    EXPECT_THAT(uidsOf(graph), ElementsAre());
    EXPECT_NE(graph.connectionError(), 0);
    ASSERT_TRUE(isAnnounced([&] {
        daemon.start();
        daemon.plug({.uid = "card"});
    }));
    EXPECT_EQ(graph.device("card"), first);
}

// Only hardware has card objects, so this graph is written out as a laptop announces it.
TEST(AudioGraph, ACardWithSeveralSinksNumbersThePreferredOneFirst) {
    const auto properties = [](std::initializer_list<std::pair<const char*, std::string>> pairs) {
        pipewire::Properties result;
        for (const auto& [key, value] : pairs) result.set(key, value);
        return result;
    };
    pipewire::GraphModel model;
    model.cards[1] =
        properties({{"device.name", "alsa_card.pci"}, {"device.bus", "pci"}, {"device.form-factor", "internal"}});
    const auto addSink = [&](pipewire::ObjectId id, const char* name, const char* priority) {
        model.nodes[id] = {.arrival = id,
                           .properties = properties({{"media.class", "Audio/Sink"},
                                                     {"device.id", "1"},
                                                     {"node.name", name},
                                                     {"priority.session", priority}})};
        model.ports[id + 1] = {.id = id + 1,
                               .properties = properties({{"node.id", std::to_string(id)},
                                                         {"port.direction", "in"},
                                                         {"audio.channel", "FL"},
                                                         {"format.dsp", "32 bit float mono audio"}})};
    };
    addSink(10, "HDMI", "696");
    addSink(20, "Speaker", "1000");

    const std::vector<AudioDevice> devices = model.devices();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0].bus, AudioBus::builtIn);
    EXPECT_THAT(devices[0].outputs.channelNames, ElementsAre("Speaker FL", "HDMI FL"));
    EXPECT_EQ(model.channelPort("alsa_card.pci", AudioDirection::output, 1)->id, 11U);
}

} // namespace
} // namespace zv::os
