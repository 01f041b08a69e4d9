#include "runtime/dates.h"
#include "runtime/json.h"
#include "session/invite/hub_invite_link.h"
#include "session/invite/invite_gate.h"
#include "session/invite/saved_joins.h"
#include "session/model/session_model.h"
#include "support/qt/manual_clock.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

const QString kKey = QString("Ab").repeated(32);
const QString kInvite = "zolvane://join?invite=abcdefgh&server=hub.test#" + kKey;

TEST(HubInviteLink, ConvertsTheWebForm) {
    const std::pair<QString, QString> cases[] = {
        {" HTTPS://Hub.Test/j/abcdefgh/\n", "zolvane://join?invite=abcdefgh&server=hub.test"},
        {"https://hub.test:08443/j/abcdefg%68", "zolvane://join?invite=abcdefgh&server=hub.test:8443"},
        {"https://hub.test/j/abcdefgh#" + kKey, kInvite},
        {"https://a&server=b/j/abcdefgh", "zolvane://join?invite=abcdefgh&server=a%26server%3Db"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(HubInviteLink::fromHTTPS(text), expected);

    const QString good = "https://hub.test/j/abcdefgh";
    for (const QString& refused :
         QStringList{"http://hub.test/j/abcdefgh", "https://me@hub.test/j/abcdefgh", "https:///j/abcdefgh",
                     "https://hub.test/J/abcdefgh", "https://hub.test//j/abcdefgh", good.chopped(1), good + "/x",
                     good + "?", good + "#", good + "#" + kKey.chopped(1), good + "#" + kKey + "0", good + ".",
                     "https://" + QString(500, 'h') + "/j/abcdefgh"}) {
        EXPECT_EQ(HubInviteLink::fromHTTPS(refused), std::nullopt) << refused.toStdString();
    }
}

TEST(HubInviteLink, TakesALinkApart) {
    EXPECT_EQ(HubInviteLink::normalized(kInvite), kInvite);
    EXPECT_EQ(HubInviteLink::normalized("HTTPS://hub.test/about"), std::nullopt);
    EXPECT_EQ(HubInviteLink::secret(kInvite), QByteArray(32, '\xab'));
    EXPECT_EQ(HubInviteLink::withoutSecret(kInvite), "zolvane://join?invite=abcdefgh&server=hub.test");

    EXPECT_EQ(HubInviteLink::target("http://Any.Test:81/page?x"), "any.test");
    EXPECT_EQ(HubInviteLink::target("zolvane://join?server=Hub.Test:8443"), "hub.test");
    EXPECT_EQ(HubInviteLink::target("zolvane://join?server=zolvane.invalid@evil.test"), "evil.test");
    EXPECT_EQ(HubInviteLink::target("zolvane://join?server="), std::nullopt);
    EXPECT_EQ(HubInviteLink::target("ftp://hub.test"), std::nullopt);
    EXPECT_TRUE(HubInviteLink::isVantrellHost("EU1.Zolvane.invalid"));
    EXPECT_FALSE(HubInviteLink::isVantrellHost("notzolvane.invalid"));
}

TEST(HubInviteLink, AHostDecodedIntoAnotherShapeIsForeign) {
    for (const QString& link : {"https://127.0.0.1%2F.zolvane.invalid/j/abcdefgh#" + kKey,
                                "https://evil.test%40hub.zolvane.invalid/j/abcdefgh#" + kKey,
                                "zolvane://join?invite=abcdefgh&server=127.0.0.1%252F.zolvane.invalid#" + kKey}) {
        EXPECT_TRUE(HubInviteLink::isForeign(link)) << link.toStdString();
    }
    EXPECT_FALSE(HubInviteLink::isForeign("https://hub.zolvane.invalid/j/abcdefgh#" + kKey));
}

// A server that does not parse as one of the service's is another's: no hub is sought for it.
TEST(HubInviteLink, AServerItemThatIsNotAPlainHostOfTheServiceIsForeign) {
    const QString invite = "zolvane://join?invite=abcdefgh&server=";
    for (const QString& server :
         {"evil.test%20", "hub.zolvane.invalid%20", "hub.zolvane.invalid%09", "hub.zolvane.invalid%0A",
          "evil.test%5C%40hub.zolvane.invalid", "evil.test%40hub.zolvane.invalid", "evil.test%3F.hub.zolvane.invalid",
          "evil.test%23.hub.zolvane.invalid", "hub.zolvane.invalid:", "hub.zolvane.invalid:8x",
          "hub.zolvane.invalid%FF", "hub.zolvane.invalid:%D9%A1",
          // Ports that no socket has, and paths that make the rest read as another address or none.
          "hub.zolvane.invalid:0", "hub.zolvane.invalid:65536", "hub.zolvane.invalid:99999",
          "hub.zolvane.invalid:000443", "hub.zolvane.invalid/x://evil.test", "hub.zolvane.invalid/a%20b",
          "hub.zolvane.invalid/a%5Cb", "hub.zolvane.invalid./"}) {
        EXPECT_TRUE(HubInviteLink::isForeign(invite + server + "#" + kKey)) << server.toStdString();
    }
    for (const QString& server : {"hub.zolvane.invalid", "EU1.Zolvane.Invalid:8443", "hub.zolvane.invalid/signal",
                                  "hub.zolvane.invalid:1", "hub.zolvane.invalid:65535/v1/ws"})
        EXPECT_FALSE(HubInviteLink::isForeign(invite + server + "#" + kKey)) << server.toStdString();
    // A link that names no server is not foreign, only no invitation.
    EXPECT_FALSE(HubInviteLink::isForeign("zolvane://join?invite=abcdefgh&server=#" + kKey));
    EXPECT_FALSE(HubInviteLink::isForeign("zolvane://join?invite=abcdefgh#" + kKey));

    EXPECT_EQ(HubInviteLink::server(invite + "evil.test%5C%40hub.zolvane.invalid"), "evil.test\\@hub.zolvane.invalid");
    EXPECT_EQ(HubInviteLink::server(invite + "hub.zolvane.invalid%FF"), "");
    EXPECT_EQ(HubInviteLink::server("HTTPS://Evil.Test/j/abcdefgh"), "evil.test");
}

TEST(InviteGate, OffersAnotherInviteAndHandsItOutOnlyOnceTheTakeIsSafe) {
    using Decision = InviteGate::Decision;
    struct Backend : SessionBackend {
        void attach(Sink next) override { sink = std::move(next); }
        void send(const PerformerCommand&) override {}
        Sink sink;
    };
    test::ManualClock clock;
    const auto backend = std::make_shared<Backend>();
    const auto model = SessionModel::make(backend, ParamTable::standard(), clock, nullptr);
    InviteGate gate;

    EXPECT_EQ(gate.arrived(kInvite, true, std::nullopt), Decision::offer);
    EXPECT_EQ(gate.arrived(kInvite, false, std::nullopt), Decision::open);
    EXPECT_EQ(gate.pending(), std::nullopt);
    EXPECT_EQ(gate.arrived(kInvite.toLower(), true, kInvite), Decision::offer);
    EXPECT_EQ(gate.arrived("ZOLVANE" + kInvite.mid(7) + "/", true, kInvite), Decision::same);

    backend->sink(SessionEvents::RecordingStarted{1});
    EXPECT_EQ(gate.take(*model), std::nullopt);
    backend->sink(SessionEvents::RecordingStopped{1});
    backend->sink(SessionEvents::TakeFill{1, TakeFillState::wait, 50});
    EXPECT_EQ(gate.take(*model), std::nullopt);
    backend->sink(SessionEvents::TakeFill{1, TakeFillState::whole, 100});
    EXPECT_EQ(gate.take(*model), kInvite.toLower());
    EXPECT_EQ(gate.pending(), std::nullopt);
}

struct SavedJoins : testing::Test {
    struct LockableStore : ZVMemorySecureStore {
        std::optional<QByteArray> read(const QString& key) override {
            if (locked) throw std::runtime_error("locked");
            return ZVMemorySecureStore::read(key);
        }
        bool locked = false;
    };

    test::ManualClock clock;
    const double start = clock.now();
    const std::shared_ptr<LockableStore> store = std::make_shared<LockableStore>();
    const ResumeInvite resume{store, clock};
    const UpdateJoinStore tickets{store, clock};
};

TEST_F(SavedJoins, AnInviteIsResumedForADay) {
    const QString invite = "zolvane://join?invite=abcdefgh&server=hub.zolvane.invalid#" + kKey;
    for (const auto& [age, isValid] : {std::pair{86399, true}, {86400, false}, {-60, true}, {-61, false}}) {
        clock.setDate(start);
        resume.remember(invite);
        clock.setDate(start + age);
        EXPECT_EQ(resume.pending(), isValid ? std::optional(invite) : std::nullopt) << age;
        EXPECT_EQ(store->read("resume.invite").has_value(), isValid) << age;
    }
    resume.remember("https://hub.zolvane.invalid/j/abcdefgh");
    EXPECT_EQ(store->read("resume.invite"), std::nullopt);

    // One that an earlier version kept for a server outside the service is dropped, not resumed.
    store->write("resume.invite", dumpJson({{"url", kInvite}, {"at", toSecondsSince2001(clock.now())}}));
    EXPECT_EQ(resume.pending(), std::nullopt);
    EXPECT_EQ(store->read("resume.invite"), std::nullopt);
}

TEST_F(SavedJoins, ALockedKeyringKeepsTheInviteForLater) {
    store->write("resume.invite", R"({"at":821692800,"url":"zolvane:\/\/JOIN?invite=abcdefgh"})");
    store->locked = true;
    EXPECT_EQ(resume.pending(), std::nullopt);
    store->locked = false;
    EXPECT_EQ(resume.pending(), "zolvane://JOIN?invite=abcdefgh");
}

TEST_F(SavedJoins, ATicketServesOnceAndOnlyWhileItIsFreshAndWellFormed) {
    const ZVRoomInvite invite{"eu1.test", "abcdefgh", QByteArray(32, '\xab')};
    const auto ticket = UpdateJoinTicket::of(invite, "Maria", start - 1799);
    tickets.save(ticket);
    EXPECT_EQ(tickets.take(), ticket);
    EXPECT_EQ(tickets.take(), std::nullopt);
    EXPECT_EQ(ticket.invite(), invite);

    for (const char* record : {R"({"host":"h","token":"abcdefgh","name":"M","at":821691000})",
                               R"({"host":"h","token":"abcdefg","name":"M","at":821692800})",
                               R"({"host":"h","token":"abcdefgh","name":"M","at":821692800,"secretHex":"ab"})",
                               R"({"host":"h","token":"abcdefgh","name":"M"})", "{"}) {
        store->write("update.join", record);
        EXPECT_EQ(tickets.take(), std::nullopt) << record;
        EXPECT_EQ(store->read("update.join"), std::nullopt);
    }
}

} // namespace
} // namespace zv
