#include "e2e/links/relayed_session.h"
#include "engine/link/connect.h"
#include "support/basics/wait.h"
#include "support/tls/test_ca.h"

namespace zv::test {
namespace {

struct SealedLink : testing::TestWithParam<zv_xt_kind> {};

TEST_P(SealedLink, ShowsBothSidesOneCheckCodeAndTheRelayOnlyEnvelopes) {
    if (!inRelayNamespaces()) return;
    RelayedSession session(GetParam());
    session.startEngine();
    ASSERT_TRUE(session.waitForPath(GetParam() == ZV_XT_QUIC ? zv_link_path::quic : zv_link_path::tls));

    EXPECT_EQ(session.snapshot().seal_state, zv_seal_state::sealed);
    EXPECT_GE(session.snapshot().seal_code, 0);
    EXPECT_EQ(session.snapshot().seal_code, session.producer.linkStatus().checkCode);
    EXPECT_TRUE(session.takeEndsAsCaptured(0.5));
    EXPECT_TRUE(waitUntil([&] { return session.producer.performer().byes == 1; }));
    EXPECT_EQ(session.relay.observed().frameTypes, (std::set{32U, 33U}));
}

TEST_P(SealedLink, RefusesAnUntrustedRelayAndAWrongRoomKey) {
    if (!inRelayNamespaces()) return;
    const TestCa stranger;
    for (const bool wrongName : {false, true}) {
        RelayedSession session(GetParam());
        if (wrongName) session.config.connect = kRelayAlias;
        if (!wrongName) session.config.relay_ca = stranger.file();
        session.startEngine();
        EXPECT_TRUE(session.waitForLog("(errno " + std::to_string(kErrorTlsRefused) + ")"));
        EXPECT_EQ(session.relay.observed().pairs, 0U);
    }

    RelayedSession session(GetParam());
    const os::Key wrongKey{9};
    session.config.room_secret = &wrongKey;
    session.startEngine();
    EXPECT_TRUE(waitUntil([&] { return session.snapshot().seal_state == zv_seal_state::mismatch; }));
    EXPECT_EQ(session.producer.linkStatus().links, 0U);
    EXPECT_EQ(session.relay.observed().frameTypes, std::set{33U});
}

INSTANTIATE_TEST_SUITE_P(Transports, SealedLink, testing::Values(ZV_XT_TCP, ZV_XT_QUIC),
                         [](const auto& info) { return zv_xt_name(info.param); });

} // namespace
} // namespace zv::test
