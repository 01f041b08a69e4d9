#include "services/profile/seal/profile_seal.h"
#include "support/qt/spin.h"
#include "support/system/private_keyring.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using Outcome = ZVSealKeyAdd::Outcome;

const ZVSealKey kKey =
    *ZVSealKey::fromRaw(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
const QString kImageSha = ZVSealFormat::sha("image");

// The expected bytes come from Python's `cryptography` package.
TEST(SealKey, SealsToTheBytesThatOtherDevicesExpect) {
    EXPECT_EQ(kKey.recordID("song"), "e4cc7d5a9e8c777e1c83b08f0973233a76bbad887");
    EXPECT_EQ(kKey.sealRecord("notepad.doc", "a", "verse", {})->toHex(),
              "56544531d61178938917f26d6366b1c23af27e5a7b55bcc4f31d80915839a09a2d19921f5c7c677c162792de931cf7ee23");
    EXPECT_EQ(kKey.sealBlob("image", kImageSha).toHex(),
              "56544231e25be98a66c9df4d34efc8f296faa861a4200b7dc09f4283c63ce68a4d96e472c9");
    EXPECT_FALSE(ZVSealKey::fromRaw(QByteArray(33, 'k')));
}

TEST(SealKey, OpensOnlyWhatItSealedForThatPlace) {
    const QString other(64, 'a');
    const QByteArray sealed = *kKey.sealRecord("k", "a", "verse", {{kImageSha, other}, {"short", other}});
    EXPECT_EQ(kKey.openRecord("k", "a", sealed), (ZVSealKey::Content{"verse", {{kImageSha, other}}}));
    EXPECT_FALSE(kKey.openRecord("k", "b", sealed));
    EXPECT_FALSE(ZVSealKey::fromRaw(ZVSealKey::generate())->openRecord("k", "a", sealed));
    for (qsizetype position = 0; position < sealed.size(); ++position) {
        QByteArray altered = sealed;
        altered[position] ^= 1;
        EXPECT_FALSE(kKey.openRecord("k", "a", altered)) << position;
        EXPECT_FALSE(kKey.openRecord("k", "a", sealed.left(position))) << position;
    }
    EXPECT_EQ(kKey.openRecord("k", "a", *kKey.sealRecord("k", "a", "", {})), ZVSealKey::Content{});

    EXPECT_EQ(kKey.openBlob(kKey.sealBlob("image", kImageSha), kImageSha), "image");
    EXPECT_FALSE(kKey.openBlob(kKey.sealBlob("image", other), other)) << "authentic, but not the bytes of that name";
}

TEST(SealKeyStore, NeverReplacesAKeyNorGoesPlainOverALockedKeyring) {
    const test::PrivateBus bus;
    test::PrivateKeyring keyring(bus);
    const auto keys = std::make_shared<ZVKeychainSealKeyStore>("test.notepad");
    const QByteArray first = ZVSealKey::generate();
    EXPECT_EQ(keys->add("A", first).outcome, Outcome::added);
    EXPECT_EQ(keys->add("A", ZVSealKey::generate()).outcome, Outcome::exists);

    const test::TempFolder folder;
    QStringList lines;
    ZVProfileSeal seal("k", keys, folder / "profile.json", [&](const QString& line) { lines << line; });
    keyring.lock();
    EXPECT_FALSE(seal.load("A"));
    seal.create("A");
    EXPECT_FALSE(seal.plain());
    EXPECT_THAT(lines, testing::ElementsAre("профиль: ключ блокнота не читается из Keychain",
                                            "профиль: ключ блокнота не записался в Keychain (код 2)"));

    keyring.restart();
    EXPECT_EQ(seal.load("A"), ZVSealKey::fromRaw(first));
    EXPECT_FALSE(seal.load("B"));
}

} // namespace
} // namespace zv
