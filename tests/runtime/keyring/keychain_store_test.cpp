#include "runtime/keyring/keychain_store.h"

#include "support/system/private_keyring.h"

#include <gmock/gmock.h>

namespace zv {
namespace {

using KeychainError = ZVKeychainSecureStore::KeychainError;

constexpr double kGenerousDeadline = 120;

void expectEveryOperationFails(ZVSecureStore& store, KeychainError::Status status) {
    const auto fails = testing::Throws<KeychainError>(testing::Field(&KeychainError::status, status));
    EXPECT_THAT([&] { return store.read("session"); }, fails);
    EXPECT_THAT([&] { store.write("session", "new"); }, fails);
    EXPECT_THAT([&] { store.remove("session"); }, fails);
    EXPECT_THAT([&] { return store.keys(""); }, fails);
}

TEST(Keychain, KeepsSecretsPerServiceThroughARestart) {
    const test::PrivateBus bus;
    test::PrivateKeyring keyring(bus);
    ZVKeychainSecureStore store("one", kGenerousDeadline);
    ZVKeychainSecureStore other("two", kGenerousDeadline);
    const QByteArray binary("\0\xff\xfe key\0", 8);

    EXPECT_EQ(store.read("peer.b"), std::nullopt);
    store.write("peer.b", "first");
    store.write("peer.b", binary);
    store.write("peer.a", "a");
    store.write("identity", "me");
    other.write("peer.b", "other");
    keyring.restart();

    EXPECT_EQ(store.read("peer.b"), binary);
    EXPECT_EQ(store.keys("peer."), QStringList({"peer.a", "peer.b"}));
    store.remove("peer.b");
    store.remove("never written");
    EXPECT_EQ(store.read("peer.b"), std::nullopt);
    EXPECT_EQ(other.read("peer.b"), QByteArray("other"));
}

TEST(Keychain, ALockedFrozenOrAbsentKeyringIsAnErrorAndNeverNoItem) {
    ZVKeychainSecureStore store("one", kGenerousDeadline);
    expectEveryOperationFails(store, KeychainError::unavailable); // no bus

    const test::PrivateBus bus;
    expectEveryOperationFails(store, KeychainError::unavailable); // a bus without a keyring

    test::PrivateKeyring keyring(bus);
    store.write("session", "kept");
    keyring.freeze();
    ZVKeychainSecureStore impatient("one", 0.2);
    expectEveryOperationFails(impatient, KeychainError::timedOut);
    keyring.thaw();

    keyring.lock();
    expectEveryOperationFails(store, KeychainError::locked);
    keyring.restart();
    EXPECT_EQ(store.read("session"), QByteArray("kept"));
}

} // namespace
} // namespace zv
