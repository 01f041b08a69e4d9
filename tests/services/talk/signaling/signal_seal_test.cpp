#include "services/talk/signaling/signal_seal.h"

#include "runtime/encoding.h"
#include "support/basics/build_paths.h"

#include <gmock/gmock.h>

#include <cmath>

namespace zv {
namespace {

class SignalSeal : public testing::Test {
protected:
    const Json vectors = readJsonFile(test::sourcePath("docs/room-vectors.json")).value();
    const QByteArray secret = parseHex(vectors["secret"].get<QString>()).value();
    const Json message = vectors["message"];
    ZVSignalSeal producer{ZVTalkRole::producer, secret};
    ZVSignalSeal artist{ZVTalkRole::artist, secret};
};

TEST_F(SignalSeal, OpensIndependentlyMadeEnvelopesOnlyOnTheOtherSide) {
    EXPECT_FALSE(producer.open(vectors["from_producer"]));
    EXPECT_FALSE(artist.open(vectors["from_artist"]));
    EXPECT_FALSE(artist.open(vectors["from_producer_not_an_object"]));
    EXPECT_EQ(artist.open(vectors["from_producer"]), message);
    EXPECT_EQ(producer.open(vectors["from_artist"]), message);

    const Json own = artist.seal(message).value();
    EXPECT_EQ(own.size(), 5u);
    EXPECT_EQ(own["n"], 1);
    EXPECT_THAT(own["s"].get<std::string>(), testing::MatchesRegex("[0-9a-f]{16}"));
    EXPECT_EQ(producer.open(own), message);
}

TEST_F(SignalSeal, RefusesAlteredEnvelopesWithoutUsingUpTheirCounter) {
    const Json sound = vectors["from_producer"];
    QByteArray flipped = parseBase64(sound["c"].get<QString>()).value();
    flipped[3] = static_cast<char>(flipped[3] ^ 1);
    const Json changes[] = {
        {{"kind", "plain"}},
        {{"v", 2}},
        {{"n", 0}},
        {{"n", 259}},
        {{"n", (1LL << 32) + 258}},
        {{"n", 1e300}},
        {{"n", "258"}},
        {{"s", "a1b2c3d4e5f6071"}},
        {{"s", "a1b2c3d4e5f60719"}},
        {{"c", "?"}},
        {{"c", toBase64(flipped)}},
        {{"c", toBase64(flipped.first(15))}},
    };
    for (const Json& change : changes) {
        Json altered = sound;
        altered.update(change);
        EXPECT_FALSE(artist.open(altered)) << change;
    }
    EXPECT_FALSE(artist.open(message));

    Json tolerated = sound;
    tolerated.update({{"s", "A1B2C3D4E5F60718"}, {"extra", true}});
    EXPECT_EQ(artist.open(tolerated), message);
    EXPECT_FALSE(artist.open(sound));
}

TEST_F(SignalSeal, AcceptsOnlyRisingCountersOfTheLast32Streams) {
    constexpr int kMessages = 4;
    std::vector<Json> sealed;
    sealed.reserve(kMessages);
    for (int count = 0; count < kMessages; ++count) sealed.push_back(producer.seal(message).value());
    EXPECT_TRUE(artist.open(sealed[0]));
    EXPECT_TRUE(artist.open(sealed[2]));
    EXPECT_FALSE(artist.open(sealed[1]));

    const auto openOnNewStream = [&] {
        return artist.open(ZVSignalSeal(ZVTalkRole::producer, secret).seal(message).value());
    };
    for (int count = 0; count < 31; ++count) ASSERT_TRUE(openOnNewStream());
    EXPECT_TRUE(artist.open(sealed[3]));
    EXPECT_FALSE(artist.open(sealed[3]));
    ASSERT_TRUE(openOnNewStream());
    EXPECT_TRUE(artist.open(sealed[3]));
}

TEST_F(SignalSeal, FollowsItsSecretAndSealsNothingWithoutOne) {
    std::optional<QByteArray> current;
    ZVSignalSeal seal(ZVTalkRole::artist, [&] { return current; });
    EXPECT_FALSE(seal.seal(message));
    current = secret.first(31);
    EXPECT_FALSE(seal.seal(message));

    current = secret;
    EXPECT_FALSE(seal.seal({{"level", std::nan("")}}));
    EXPECT_FALSE(seal.seal(Json::array({1})));
    const Json before = seal.seal(message).value();

    current = QByteArray(32, 'x');
    const Json after = seal.seal(message).value();
    EXPECT_NE(after["s"], before["s"]);
    EXPECT_EQ(after["n"], 1);
    EXPECT_FALSE(producer.open(after));
    EXPECT_FALSE(seal.open(vectors["from_producer"]));
}

} // namespace
} // namespace zv
