// Links, name boxes, cards and the request stamp.

#include "runtime/encoding.h"
#include "services/room/app_message.h"
#include "services/room/name_box.h"
#include "services/room/room_invite.h"
#include "services/room/room_protocol.h"
#include "services/room/room_secret.h"
#include "support/basics/build_paths.h"
#include "support/rooms/scripted_transport.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

const QString kKeyText = QString("aB").repeated(32);
const QByteArray kKey(32, '\xab');

TEST(RoomInvite, AcceptsBothFormsOnAnAllowedHost) {
    const QStringList links = {
        "https://hub.test/j/Token_1-x",
        " \nHTTPS://HUB.test:443/j/Token%5F1-x/",
        "zolvane://join?invite=Token_1-x&server=hub.test",
        "ZOLVANE://Join/?server=HUB.TEST&invite=Token_1-x",
    };
    for (const QString& link : links) {
        EXPECT_EQ(ZVRoomInvite::parse(link, {"Hub.Test"}), (ZVRoomInvite{"hub.test", "Token_1-x"}))
            << link.toStdString();
        EXPECT_EQ(ZVRoomInvite::parse(link + '#' + kKeyText + "\r\n", {"hub.test"}),
                  (ZVRoomInvite{"hub.test", "Token_1-x", kKey}));
        EXPECT_FALSE(ZVRoomInvite::parse(link, {}));
    }
}

TEST(RoomInvite, RefusesEverythingElse) {
    const QString web = "https://hub.test/j/12345678";
    const QString app = "zolvane://join?invite=12345678&server=hub.test";
    const QStringList links = {
        "http://hub.test/j/12345678",
        "hub.test/j/12345678",
        "https://hub.test.evil.test/j/12345678",
        "https://@hub.test/j/12345678",
        "https://hub.test@evil.test/j/12345678",
        "https://hub.test:8443/j/12345678",
        "https://hub.test/J/12345678",
        "https://hub.test//j/12345678",
        "https://hub.test/x/../j/12345678",
        "https://hub.test/j/1234567",
        "https://hub.test/j/" + QString(129, 'a'),
        "https://hub.test:" + QString(500, '0') + "443/j/12345678",
        web + "é",
        web + "%0D%0A",
        web + "//",
        web + "?",
        web + "#",
        web + "#" + kKeyText.chopped(1),
        web + "#" + kKeyText.chopped(1) + "g",
        app + "&x=1",
        app + "&server=hub.test",
        app + ":443",
        "zolvane://join?invite=12345678&invite=12345678",
        "zolvane://join?invite=12345678&server",
        "zolvane://join/x?invite=12345678&server=hub.test",
        "zolvane://room?invite=12345678&server=hub.test",
    };
    for (const QString& link : links) EXPECT_FALSE(ZVRoomInvite::parse(link, {"hub.test"})) << link.toStdString();
}

TEST(RoomSecret, TravelsInTheFragmentAndIsKeptOnlyWhole) {
    const QString link = ZVRoomSecret::link("https://a/j/b#old#older", kKey);
    EXPECT_EQ(link, "https://a/j/b#" + kKeyText.toLower());
    EXPECT_EQ(ZVRoomSecret::split(link), (ZVRoomSecret::SplitLink{"https://a/j/b", kKey}));
    EXPECT_EQ(ZVRoomSecret::split("https://a"), (ZVRoomSecret::SplitLink{"https://a"}));
    EXPECT_FALSE(ZVRoomSecret::split("https://a#"));

    const auto store = std::make_shared<test::LockableStore>();
    const ZVRoomSecretKeeper keeper(store);
    keeper.remember(kKey.first(16));
    EXPECT_FALSE(keeper.current());
    keeper.remember(kKey);
    store->locked = true;
    EXPECT_FALSE(keeper.renew().value().stored);
    store->locked = false;
    EXPECT_EQ(keeper.current(), kKey);

    // A generator that fails makes no secret of whatever the buffer held.
    const ZVRoomSecret::RandomSource failing = [](os::MutableByteView) { return false; };
    EXPECT_FALSE(ZVRoomSecret::generate(failing));
    EXPECT_FALSE(ZVRoomSecretKeeper(store, failing).renew());
    EXPECT_EQ(keeper.current(), kKey);
    const auto renewed = keeper.renew();
    ASSERT_TRUE(renewed && renewed->stored);
    EXPECT_EQ(renewed->secret.size(), ZVRoomSecret::size);
    EXPECT_NE(renewed->secret, ZVRoomSecret::generate()) << "each secret is new";
    EXPECT_EQ(keeper.current(), renewed->secret);
    keeper.forget();
    EXPECT_FALSE(keeper.current());
}

TEST(NameBox, MatchesIndependentlyMadeBoxes) {
    const Json vectors = readJsonFile(test::sourcePath("docs/room-vectors.json")).value();
    const auto text = [&](const char* key) { return vectors[key].get<QString>(); };
    const QByteArray secret = parseHex(text("secret")).value();
    const QByteArray callKey = parseHex(text("call_key")).value();
    const QString box = text("name_box");

    EXPECT_EQ(ZVRoomNameBox::seal(text("name"), secret, callKey), box);
    EXPECT_EQ(ZVRoomNameBox::open(box, secret), text("name"));
    EXPECT_EQ(ZVRoomNameBox::open(toBase64(parseBase64Url(box).value()), secret), text("name"));
    EXPECT_TRUE(ZVRoomNameBox::isCallee(box, secret, callKey));
    EXPECT_FALSE(ZVRoomNameBox::isCallee(box, secret, kKey));
    EXPECT_FALSE(ZVRoomNameBox::open(box, kKey));
    for (const QString& bad : {text("name_box_too_long"), text("name_box_not_utf8"), box.chopped(4), box + " "}) {
        EXPECT_FALSE(ZVRoomNameBox::open(bad, secret));
    }
}

TEST(NameBox, HidesTheLengthAndOpensToANameFitForDisplay) {
    const auto reopened = [](const QString& name) {
        const QString box = ZVRoomNameBox::seal(name, kKey).value();
        EXPECT_EQ(box.size(), 252);
        EXPECT_NE(ZVRoomNameBox::seal(name, kKey), box);
        return ZVRoomNameBox::open(box, kKey);
    };
    EXPECT_EQ(reopened("\n An\u200B\u202Ena\uFFFD\u2028  "), "Anna");
    EXPECT_EQ(reopened(QString("🎸").repeated(40)), QString("🎸").repeated(40));
    EXPECT_EQ(reopened(QString(38, 'a') + "  bcd"), QString(38, 'a'));

    EXPECT_FALSE(ZVRoomNameBox::seal(QString(161, 'a'), kKey));
    EXPECT_FALSE(ZVRoomNameBox::seal("", kKey));
    EXPECT_FALSE(ZVRoomNameBox::seal("a", kKey.first(31)));
    EXPECT_FALSE(ZVRoomNameBox::seal("a", kKey, kKey.first(16)));
}

TEST(RoomAppMessage, ReadsOnlyAnExactCardButRecognisesAnyAttemptAtOne) {
    const QString longest = QString("я").repeated(512);
    EXPECT_EQ(ZVRoomAppMessage::card("x"), R"({"zvcard":"x"})");
    EXPECT_EQ(ZVRoomAppMessage::cardBox(ZVRoomAppMessage::card(longest).value()), longest);
    EXPECT_FALSE(ZVRoomAppMessage::card(longest + "a"));
    for (const char* malformed : {R"({"zvcard":"x","a":1})", R"({"zvcard":1})", R"({"zvcard":""})"}) {
        EXPECT_FALSE(ZVRoomAppMessage::cardBox(malformed));
        EXPECT_TRUE(ZVRoomAppMessage::isAppMessage(malformed));
    }
    EXPECT_FALSE(ZVRoomAppMessage::isAppMessage(R"(["zvcard"])"));
}

TEST(RoomProtocol, StampsAStableDeviceAndOnlyAWholeBuildNumber) {
    UserDefaults defaults;
    const auto stamped = [&](const char* version, bool updating) {
        HttpRequest request;
        ZVRoomProtocol(defaults, AppInfo{{{"CFBundleVersion", version}}}).stamp(request, updating);
        return request.headers;
    };
    defaults.set("vantrell.room.device", "not valid\r\n");
    const HttpHeaders first = stamped("0042", true);
    EXPECT_EQ(first.value("X-Vantrell-Build"), "42");
    EXPECT_EQ(first.value("X-Vantrell-Updating"), "1");
    EXPECT_THAT(first.value("X-Vantrell-Device")->toStdString(), testing::MatchesRegex("[0-9a-f]{32}"));

    const HttpHeaders second = stamped("3.1", false);
    EXPECT_FALSE(second.value("X-Vantrell-Build"));
    EXPECT_FALSE(second.value("X-Vantrell-Updating"));
    EXPECT_EQ(second.value("X-Vantrell-Device"), first.value("X-Vantrell-Device"));
}

} // namespace
} // namespace zv
