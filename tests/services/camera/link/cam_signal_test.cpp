#include "services/camera/link/cam_host_only.h"
#include "services/camera/link/cam_signal.h"
#include "support/qt/spin.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using testing::ElementsAre;

QString candidate(const QString& address, const QString& type = "host") {
    return "candidate:1 1 udp 2122260223 " + address + " 50000 typ " + type;
}

struct Listener : ZVSessionSignalingDelegate {
    void signalingConnected(bool, const TalkIceServers&) override {}
    void signalingPeerPresent(bool) override {}
    void signalingIceServers(const TalkIceServers&) override {}
    void signalingData(const Json& message) override { heard << dumpJson(message); }
    void signalingLost(bool) override {}

    QByteArrayList heard;
};

TEST(CamHostOnly, PassesOnlyHostCandidatesOfThePrivateRanges) {
    for (const char* address : {"10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.1.20"}) {
        EXPECT_TRUE(CamHostOnly::candidateOK("a=" + candidate(address), false)) << address;
        EXPECT_FALSE(CamHostOnly::candidateOK(candidate(address, "srflx"), false)) << address;
    }
    for (const char* address : {"192.169.1.20", "172.15.0.1", "172.32.0.1", "169.254.3.4", "100.64.0.1", "127.0.0.1",
                                "fd00::1", "phone.local", "10.0.0.256", "10.0.0.1.1", "10..0.1"}) {
        EXPECT_FALSE(CamHostOnly::candidateOK(candidate(address), false)) << address;
    }
    EXPECT_TRUE(CamHostOnly::candidateOK(candidate("127.0.0.1"), true));
    EXPECT_FALSE(CamHostOnly::candidateOK("candidate:1 1 udp 1 10.0.0.1 5 typ", false));
}

TEST(CamHostOnly, FiltersADescriptionWhateverEndsItsLines) {
    for (const QString end : {"\r\n", "\n"}) {
        const QString kept = "v=0" + end + "a=" + candidate("10.0.0.1") + end;
        const QString last = "a=end-of-candidates" + end;
        EXPECT_EQ(CamHostOnly::filterSDP(kept + "a=" + candidate("8.8.8.8") + end + last, false), kept + last);
    }
}

TEST(CamSignal, CarriesWhatPassesCountsWhatDoesNotAndIsSilentWhileClosed) {
    QByteArrayList sent;
    CamSignal signal(false, [&](const QByteArray& payload) { sent << payload; });
    auto listener = std::make_unique<Listener>();
    signal.attach(*listener, {});

    signal.close();
    signal.sendData({{"n", 1}});
    signal.incoming("\x01{\"n\":1}");
    signal.sendData({{"candidate", candidate("8.8.8.8")}});
    signal.reset();
    signal.sendData({{"n", 2}});
    for (const char* payload : {"", "\x02{}", "\x01[]", "\x01{", "\x01{\"candidate\":5}", "\x01{\"n\":2}"})
        signal.incoming(payload);
    test::drain();

    EXPECT_THAT(sent, ElementsAre("\x01{\"n\":2}"));
    EXPECT_THAT(listener->heard, ElementsAre("{\"n\":2}"));
    EXPECT_EQ(signal.droppedOut(), 1);
    EXPECT_EQ(signal.droppedIn(), 1);

    signal.incoming("\x01{}");
    listener.reset(); // with a delivery under way
    test::drain();
}

} // namespace
} // namespace zv
