// Device keys and cards, pinned keys, card boxes and sealed call invites.

#include "services/contacts/call_keys.h"
#include "services/contacts/call_wire.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using Kind = ZVCallKeyError::Kind;

QByteArray bytesFrom(int first, int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out.append(static_cast<char>(first + i));
    return out;
}

template <class Call>
std::optional<Kind> keyErrorOf(Call call) {
    try {
        call();
    } catch (const ZVCallKeyError& error) {
        return error.kind;
    }
    return std::nullopt;
}

/// A keyring that can be locked, and that counts its writes.
class TestStore : public ZVMemorySecureStore {
public:
    std::optional<QByteArray> read(const QString& key) override {
        if (locked) throw std::runtime_error("locked");
        return ZVMemorySecureStore::read(key);
    }
    void write(const QString& key, const QByteArray& value) override {
        if (locked) throw std::runtime_error("locked");
        ++writes;
        ZVMemorySecureStore::write(key, value);
    }

    bool locked = false;
    int writes = 0;
};

TEST(CallWire, TextFormRefusesPaddingAndStrayCharacters) {
    EXPECT_EQ(ZVCallWire::b64url(QByteArray("\xfb\xff", 2)), "-_8");
    for (int n : {1, 2, 3}) EXPECT_EQ(ZVCallWire::b64url(QByteArray(n, 'x')).size(), n + 1);
    const struct {
        const char* text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"", QByteArray()},      {"-_8", QByteArray("\xfb\xff", 2)},
        {"eA", QByteArray("x")}, {"eA=", std::nullopt},
        {"eHh4e", std::nullopt}, {"e+A", std::nullopt},
        {"e A", std::nullopt},   {"eA\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ZVCallWire::unb64url(c.text, 8), c.bytes) << c.text;
    EXPECT_TRUE(ZVCallWire::unb64url("eHh4eHh4", 8));
    EXPECT_FALSE(ZVCallWire::unb64url("eHh4eHh4e", 8));
}

TEST(CallWire, ReaderStopsAtTheEndWithoutMoving) {
    ZVCallWire::Reader in(QByteArray("\x00\x05"
                                     "abc",
                                     5));
    EXPECT_FALSE(in.lp());
    EXPECT_EQ(in.position(), 2);
    EXPECT_FALSE(in.raw(4));
    EXPECT_FALSE(in.raw(-1));
    EXPECT_EQ(in.raw(3), QByteArray("abc"));
    EXPECT_FALSE(in.u8());
    EXPECT_FALSE(in.u64());
    ZVCallWire::Writer out;
    out.u64(0x0102030405060708).lp("hi");
    EXPECT_EQ(out.bytes(), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x00\x02hi", 12));
}

TEST(CallWire, KeyIDIsTheLabelledDigestOfBothKeys) {
    // SHA-256 of the label and the two keys, computed apart from this code.
    EXPECT_EQ(ZVCallWire::keyID(bytesFrom(0, 32), bytesFrom(32, 32)).toHex(), "dde37b27315f71766ad6baafb014b25c");
    EXPECT_EQ(ZVCallKeyError::fromCode("peer_key_changed"), ZVCallKeyError(Kind::peerKeyChanged));
    EXPECT_FALSE(ZVCallKeyError::fromCode("nope"));
    EXPECT_TRUE(ZVCallKeyError(Kind::notForThisDevice).needsLinkSession());
    EXPECT_FALSE(ZVCallKeyError(Kind::expired).needsLinkSession());
}

TEST(DeviceKeys, KeepOneKeyPairForEveryDeviceID) {
    TestStore store;
    const auto first = ZVDeviceKeys::loadOrCreate(store, "device-a");
    const auto second = ZVDeviceKeys::loadOrCreate(store, "device-b");
    EXPECT_EQ(first.id(), second.id());
    EXPECT_EQ(second.device(), "device-b");
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(store.read(ZVDeviceKeys::kItem)->size(), 64);
    EXPECT_TRUE(first.description().startsWith("device-key("));
}

TEST(DeviceKeys, NeverReplaceADamagedOrLockedKey) {
    for (const int size : {63, 65}) {
        TestStore store;
        store.write(ZVDeviceKeys::kItem, QByteArray(size, '\x01'));
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(keyErrorOf([&] { (void)ZVDeviceKeys::loadOrCreate(store, "d"); }), Kind::noDeviceKey);
        EXPECT_EQ(store.read(ZVDeviceKeys::kItem), QByteArray(size, '\x01'));
    }
    TestStore locked;
    locked.locked = true;
    EXPECT_EQ(keyErrorOf([&] { (void)ZVDeviceKeys::loadOrCreate(locked, "d"); }), Kind::store);
    locked.locked = false;
    EXPECT_EQ(locked.writes, 0);
    for (const QString& device : {QString(), QString(65, 'd')})
        EXPECT_EQ(keyErrorOf([&] { (void)ZVDeviceKeys::loadOrCreate(locked, device); }), Kind::noDeviceKey);
    EXPECT_FALSE(locked.read(ZVDeviceKeys::kItem));
}

TEST(DeviceKeyCard, RoundTripsAndValidatesItsProof) {
    TestStore store;
    const auto card = ZVDeviceKeys::loadOrCreate(store, "dev").card("acct");
    EXPECT_TRUE(card.valid());
    EXPECT_EQ(card.encoded().size(), 132 + 4 + 3);
    EXPECT_EQ(ZVDeviceKeyCard::decode(card.encoded()), card);
    EXPECT_FALSE(ZVDeviceKeyCard::decode(card.encoded() + 'x'));
    EXPECT_FALSE(ZVDeviceKeyCard::decode(card.encoded().chopped(1)));

    auto otherDevice = card;
    otherDevice.device = "dev2";
    EXPECT_FALSE(otherDevice.valid());
    auto longAccount = ZVDeviceKeys::loadOrCreate(store, "dev").card(QString(129, 'a'));
    EXPECT_FALSE(longAccount.valid());
}

struct Peer {
    explicit Peer(QString account, QString device = "dev") : account(std::move(account)), device(std::move(device)) {}

    ZVDeviceKeyCard card() { return ZVDeviceKeys::loadOrCreate(*store, device).card(account); }

    std::shared_ptr<TestStore> store = std::make_shared<TestStore>();
    QString account;
    QString device;
};

TEST(ContactPins, AddsRepeatsReplacesAndKeepsEight) {
    using R = ZVContactPins::PinResult;
    auto store = std::make_shared<TestStore>();
    ZVContactPins pins(store);
    Peer phone("bob", "phone");
    const auto card = phone.card();

    EXPECT_EQ(pins.pin(card, "bob", 1000), R::added);
    const int writes = store->writes;
    EXPECT_EQ(pins.pin(card, "bob", 2000), R::same);
    EXPECT_EQ(store->writes, writes);
    EXPECT_EQ(pins.devices("bob").at(0).pinnedAt, 1000);

    Peer laptop("bob", "laptop");
    EXPECT_EQ(pins.pin(laptop.card(), "bob", 3000), R::added);
    Peer newPhone("bob", "phone");
    EXPECT_EQ(pins.pin(newPhone.card(), "bob", 4000), R::replaced);
    ASSERT_EQ(pins.devices("bob").size(), 2u);
    EXPECT_EQ(pins.devices("bob").back().device, "phone");
    EXPECT_EQ(pins.devices("bob").back().pinnedAt, 4000);

    // The laptop's keys under another device id replace its entry.
    auto renamed = ZVDeviceKeys::loadOrCreate(*laptop.store, "laptop-2").card("bob");
    EXPECT_EQ(pins.pin(renamed, "bob", 5000), R::added);
    EXPECT_EQ(pins.devices("bob").size(), 2u);

    for (int i = 0; i < 7; ++i) {
        Peer extra("bob", QString("extra-%1").arg(i));
        pins.pin(extra.card(), "bob", 6000 + i);
    }
    const auto kept = pins.devices("bob");
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept.front().device, "laptop-2");
}

TEST(ContactPins, RefusesCardsBeforeTouchingTheKeyring) {
    auto store = std::make_shared<TestStore>();
    ZVContactPins pins(store);
    Peer bob("bob");
    store->locked = true;
    EXPECT_EQ(keyErrorOf([&] { pins.pin(bob.card(), "carol", 0); }), Kind::accountMismatch);
    auto forged = bob.card();
    forged.proof[0] = static_cast<char>(forged.proof[0] ^ 1);
    EXPECT_EQ(keyErrorOf([&] { pins.pin(forged, "bob", 0); }), Kind::badCard);
    EXPECT_EQ(keyErrorOf([&] { pins.pin(bob.card(), "bob", 0); }), Kind::store);
    EXPECT_TRUE(pins.devices("bob").empty());

    store->locked = false;
    pins.forget("nobody");
    EXPECT_EQ(store->writes, 0);
    store->write(ZVContactPins::kItem, "{broken");
    EXPECT_TRUE(pins.devices("bob").empty());
    EXPECT_EQ(keyErrorOf([&] { pins.forget("bob"); }), Kind::store);
}

TEST(DeviceCardBox, OpensOnlyForItsRoomDirectionAndSecret) {
    Peer bob("bob");
    const auto card = bob.card();
    const QByteArray secret(32, '\x11');
    const auto box = ZVDeviceCardBox::seal(card, secret, true, "room-1");
    ASSERT_TRUE(box);
    EXPECT_EQ(ZVCallWire::unb64url(*box, 1024)->size(), 160 + 3 + 3);
    EXPECT_EQ(ZVDeviceCardBox::open(*box, secret, true, "room-1"), card);
    EXPECT_FALSE(ZVDeviceCardBox::open(*box, secret, false, "room-1"));
    EXPECT_FALSE(ZVDeviceCardBox::open(*box, secret, true, "room-2"));
    EXPECT_FALSE(ZVDeviceCardBox::open(*box, QByteArray(32, '\x12'), true, "room-1"));
    EXPECT_FALSE(ZVDeviceCardBox::open(QString(1025, 'A'), secret, true, "room-1"));
    EXPECT_FALSE(ZVDeviceCardBox::seal(card, secret, true, QString(129, 'r')));
    EXPECT_FALSE(ZVDeviceCardBox::seal(card, QByteArray(31, '\x11'), true, "room-1"));
}

/// Two accounts whose devices have pinned each other.
struct CallPair {
    CallPair() {
        ZVContactPins(alice.store).pin(bob.card(), "bob", 0);
        ZVContactPins(bob.store).pin(alice.card(), "alice", 0);
    }

    std::unique_ptr<ZVCallKeys> keysOf(Peer& peer) {
        return std::make_unique<ZVCallKeys>(
            peer.store, [account = peer.account] { return std::optional(account); },
            [device = peer.device] { return device; }, QStringList{"rooms.test"}, [this] { return now; },
            [this](const QString& line) { log << line; });
    }

    ZVRoomInvite join{"rooms.test", "Token_123", QByteArray(32, '\x07')};
    Peer alice{"alice"};
    Peer bob{"bob"};
    double now = 1'800'000'000;
    QStringList log;
};

TEST(CallKeys, SealedInviteOpensOnceOnTheCalleesDevice) {
    CallPair pair;
    auto caller = pair.keysOf(pair.alice);
    auto callee = pair.keysOf(pair.bob);
    ASSERT_TRUE(caller->canCall("bob"));
    const auto sealed = caller->sealCall(pair.join, "bob", "room-9");
    EXPECT_EQ(sealed.admitKey.size(), 32);
    EXPECT_LE(sealed.invite.size(), 2048);

    const ZVRoomInvite opened = callee->openInvite(sealed.invite, "alice", "room-9");
    EXPECT_EQ(opened, pair.join);
    EXPECT_EQ(opened.callKey, sealed.admitKey);
    EXPECT_EQ(keyErrorOf([&] { callee->openInvite(sealed.invite, "alice", "room-9"); }), Kind::replay);
    EXPECT_THAT(pair.log, testing::Contains("call-key: sealed for 1 device(s)"));
    EXPECT_THAT(pair.log, testing::Contains("call-key: opened"));
    EXPECT_THAT(pair.log, testing::Contains("call-key: open refused replay"));
}

TEST(CallKeys, OpensWithinFiveMinutesBackAndOneForward) {
    const struct {
        double offset;
        std::optional<Kind> error;
    } cases[] = {{300, std::nullopt}, {301, Kind::expired}, {-60, std::nullopt}, {-61, Kind::expired}};
    for (const auto& c : cases) {
        CallPair pair;
        const auto sealed = pair.keysOf(pair.alice)->sealCall(pair.join, "bob", "room-9");
        pair.now += c.offset;
        EXPECT_EQ(keyErrorOf([&] { pair.keysOf(pair.bob)->openInvite(sealed.invite, "alice", "room-9"); }), c.error)
            << c.offset;
    }
}

TEST(CallKeys, RefusesTamperedSubstitutedAndMisdirectedInvites) {
    CallPair pair;
    auto callee = pair.keysOf(pair.bob);
    const QString invite = pair.keysOf(pair.alice)->sealInvite(pair.join, "bob", "room-9");
    const QByteArray bytes = *ZVCallWire::unb64url(invite, 2048);
    const auto flipped = [&](qsizetype at) {
        QByteArray copy = bytes;
        copy[at] = static_cast<char>(copy[at] ^ 0x01);
        return ZVCallWire::b64url(copy);
    };
    const auto parsed = ZVCallInvite::parse(invite);
    const qsizetype signerAt = parsed.header.size() - 16;
    const qsizetype payloadAt = parsed.header.size() + 4;
    const qsizetype entryAt = bytes.size() - 64 - 50;

    Peer mallory("alice", "mallory-phone");
    ZVContactPins(mallory.store).pin(pair.bob.card(), "bob", 0);
    const QString forged = pair.keysOf(mallory)->sealInvite(pair.join, "bob", "room-9");
    Peer carol("carol");
    ZVContactPins(pair.alice.store).pin(carol.card(), "carol", 0);
    ZVContactPins(carol.store).pin(pair.alice.card(), "alice", 0);
    const QString forCarol = pair.keysOf(pair.alice)->sealInvite(pair.join, "carol", "room-9");

    const struct {
        const char* what;
        QString text;
        QString from;
        QString room;
        Kind error;
    } cases[] = {
        {"payload byte", flipped(payloadAt), "alice", "room-9", Kind::badSignature},
        {"entry byte", flipped(entryAt), "alice", "room-9", Kind::badSignature},
        {"signer", flipped(signerAt), "alice", "room-9", Kind::peerKeyChanged},
        {"another room", invite, "alice", "room-8", Kind::wrongCall},
        {"another caller", invite, "carol", "room-9", Kind::wrongCall},
        {"last character lost", invite.chopped(1), "alice", "room-9", Kind::malformed},
        {"too long", QString(2049, 'A'), "alice", "room-9", Kind::malformed},
        {"unpinned device of the caller", forged, "alice", "room-9", Kind::peerKeyChanged},
        {"for another callee", forCarol, "alice", "room-9", Kind::wrongCall},
        {"caller never pinned", invite, "dave", "room-9", Kind::wrongCall},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyErrorOf([&] { callee->openInvite(c.text, c.from, c.room); }), c.error) << c.what;
    // The good invite was never remembered by the refusals above.
    EXPECT_NO_THROW(callee->openInvite(invite, "alice", "room-9"));
}

TEST(CallKeys, RefusesInvitesForAnotherDeviceOfTheCallee) {
    CallPair pair;
    Peer bobLaptop("bob", "laptop");
    ZVContactPins(bobLaptop.store).pin(pair.alice.card(), "alice", 0);
    const QString invite = pair.keysOf(pair.alice)->sealInvite(pair.join, "bob", "room-9");
    EXPECT_EQ(keyErrorOf([&] { pair.keysOf(bobLaptop)->openInvite(invite, "alice", "room-9"); }),
              Kind::notForThisDevice);
}

TEST(CallKeys, SealingNeedsASecretPinsAndAtMostEightSmallDevices) {
    CallPair pair;
    auto caller = pair.keysOf(pair.alice);
    EXPECT_FALSE(caller->canCall("nobody"));
    EXPECT_EQ(keyErrorOf([&] { caller->sealCall(pair.join, "nobody", "r"); }), Kind::noPinnedKey);
    EXPECT_EQ(keyErrorOf([&] { caller->sealCall(ZVRoomInvite{"rooms.test", "Token_123"}, "bob", "r"); }),
              Kind::malformed);

    const auto keys = ZVDeviceKeys::loadOrCreate(*pair.alice.store, "dev");
    const auto bobDevice = ZVContactPins(pair.alice.store).devices("bob").at(0);
    const auto seal = [&](std::size_t count, qsizetype idChars) {
        const std::vector<ZVContactPins::Device> devices(count, bobDevice);
        const ZVRoomInvite join{QString(idChars, 'h'), QString(idChars, 't'), pair.join.secret};
        return keyErrorOf([&] {
            (void)ZVCallInvite::seal(join, *join.secret, QString(idChars, 'a'), QString(idChars, 'b'),
                                     QString(idChars, 'r'), keys, devices, 0);
        });
    };
    EXPECT_EQ(seal(9, 8), Kind::tooLarge);
    EXPECT_EQ(seal(8, 8), std::nullopt);
    EXPECT_EQ(seal(8, 128), Kind::tooLarge);
    EXPECT_EQ(seal(1, 129), Kind::malformed);
}

TEST(CallKeys, NoCallKeysRefuseEverything) {
    ZVNoCallKeys none;
    EXPECT_FALSE(none.canCall("bob"));
    EXPECT_EQ(keyErrorOf([&] { none.sealCall({}, "bob", "r"); }), Kind::noPinnedKey);
    EXPECT_EQ(keyErrorOf([&] { none.openInvite("x", "bob", "r"); }), Kind::noPinnedKey);
}

TEST(CallKeys, CardBoxesPinInOneStep) {
    CallPair pair;
    Peer carol("carol");
    auto mine = pair.keysOf(pair.alice);
    const QByteArray secret(32, '\x33');
    const QString box = pair.keysOf(carol)->myCardBox(secret, false, "room-5");
    EXPECT_EQ(mine->acceptCardBox(box, secret, false, "room-5", "carol"), ZVContactPins::PinResult::added);
    EXPECT_EQ(mine->acceptCardBox(box, secret, false, "room-5", "carol"), ZVContactPins::PinResult::same);
    EXPECT_EQ(keyErrorOf([&] { mine->acceptCardBox(box, secret, true, "room-5", "carol"); }), Kind::badCard);
    EXPECT_EQ(keyErrorOf([&] { mine->acceptCardBox(box, secret, false, "room-5", "dave"); }), Kind::accountMismatch);
    EXPECT_THAT(pair.log, testing::Contains("call-key: pin added"));
    EXPECT_THAT(pair.log, testing::Contains("call-key: pin refused account_mismatch"));
}

} // namespace
} // namespace zv
