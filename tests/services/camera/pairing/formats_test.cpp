#include "runtime/encoding.h"
#include "services/camera/pairing/cam_code.h"
#include "services/camera/pairing/cam_labels.h"
#include "services/camera/pairing/cam_net.h"
#include "services/camera/pairing/cam_session.h"
#include "support/qt/spin.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

QString errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const CamError& error) {
        return error.description();
    }
    return "no error";
}

// The expected bytes in this file were made with Python's hashlib and cryptography.
TEST(CamKeySchedule, MatchesAnIndependentImplementation) {
    const QByteArray transcript = CamKeySchedule::th1("hello", QByteArray(32, 'e'), QByteArray(32, 'm'));
    const CamKeys keys = CamKeySchedule::derive(os::Key{7}, QByteArray(32, 's'), transcript);
    EXPECT_EQ(toHex(CamKeySchedule::hmac(keys.kS, CamLabels::hostProof, transcript)),
              "e0bc88bc86b3fe646448f7a6dc02b43428b5c7be88af196ab8e9e6e77e5b37c9");
    EXPECT_EQ(toHex(toByteArray(keys.pairKey)), "cdd88a00d0b28909444036f3375be907757506d878b5270ed7b61fa43539e37a");

    const QByteArray sealed = CamSeal(keys.s2c, 256).seal(CamMessage::withRole(CamRole::active).encoded());
    EXPECT_EQ(toHex(sealed), "2ca7b2b7afc733354214a12796de0955902e");
    CamSeal receiver(keys.s2c, 256);
    EXPECT_EQ(errorOf([&] { (void)receiver.open(sealed.mid(1)); }), "protocol: sealed frame does not open");
    EXPECT_EQ(receiver.open(sealed), "\1\1") << "a failure leaves the counter";
    EXPECT_THROW((void)receiver.open(sealed), CamError) << "a replay";
}

TEST(CamCode, TravelsInALinkThatFitsItsQrSymbol) {
    CamCode code{QByteArray(8, 'p'), QByteArray(32, 's'), QByteArray(16, 'f'), 47378, {"192.168.1.20"}};
    const QString link =
        "https://zolvane.invalid/c/#AXBwcHBwcHBwc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3NmZmZmZmZmZmZmZmZmZmZmuRLAqAEU";
    EXPECT_EQ(code.encode(), link);
    EXPECT_EQ(CamCode::decode(" " + link + "\n"), code);
    EXPECT_EQ(code.bonjourName(), "vt-7fcea436806e");
    EXPECT_FALSE(code.redacted().contains("c3Nz"));
    code.hosts << "10.0.0.1" << "10.0.0.2";
    EXPECT_EQ(code.encode().size(), CamCode::qrV7MBytes);
    code.hosts.last() = "10.0.0.1%en0";
    EXPECT_EQ(errorOf([&] { (void)code.encode(); }), "bad code: address 10.0.0.1%en0");

    const auto withPayload = [](const QByteArray& payload) { return CamCode::prefix() + toBase64Url(payload); };
    const std::pair<QString, const char*> broken[] = {
        {"https://other.test/c/#AQ", "bad code: not a zolvane.invalid/c/ link"},
        {CamCode::prefix() + "AQ==", "bad code: payload"},
        {withPayload("\2"), "unsupported QR version 2"},
        {withPayload(QByteArray(60, 1)), "bad code: length 60"},
        {withPayload(QByteArray(75, 1)), "bad code: too many addresses"},
        {withPayload('\1' + QByteArray(58, 0)), "bad code: port"},
    };
    // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): it loses the structured bindings captured.
    for (const auto& [text, expected] : broken) EXPECT_EQ(errorOf([&] { (void)CamCode::decode(text); }), expected);
}

TEST(CamNet, OffersTheAddressesThatAPhoneCanReach) {
    const std::vector<CamIface> interfaces = {
        {"br0", "192.168.2.1"},     {"docker0", "172.17.0.1"},
        {"wlp2s0", "192.168.1.20"}, {"eth0", "10.0.0.5"},
        {"eth1", "10.0.0.5"},       {"wg0", "10.8.0.2", false, true},
        {"eth0", "fd00::1", true},  {"eth0", "169.254.3.4", false, false, true},
    };
    EXPECT_EQ(CamNet::qrHosts(interfaces, 10), (QStringList{"10.0.0.5", "192.168.1.20", "192.168.2.1"}));
    EXPECT_TRUE(CamNet::qrHosts(interfaces, -1).isEmpty());
}

TEST(CamWire, RefusesMalformedFramesAndMessages) {
    QByteArray stream = QByteArray::fromHex("00000000"
                                            "00000002aabb"
                                            "00000003");
    EXPECT_EQ(takeFrame(stream, 2), QByteArray());
    EXPECT_EQ(takeFrame(stream, 2), "\xAA\xBB");
    EXPECT_FALSE(takeFrame(stream, 3));
    EXPECT_EQ(errorOf([&] { (void)takeFrame(stream, 2); }), "protocol: frame too long (3)");

    const std::pair<const char*, const char*> messages[] = {
        {"", "protocol: empty message"},      {"0102", "protocol: role"}, {"01", "protocol: role"},
        {"ff", "protocol: message kind 255"}, {"04ff", "no error"},
    };
    for (const auto& [hex, expected] : messages) {
        // NOLINTNEXTLINE(clang-analyzer-core.NullDereference): it loses the structured bindings captured.
        EXPECT_EQ(errorOf([&] { (void)CamMessage::decode(QByteArray::fromHex(hex)); }), expected);
    }
    EXPECT_EQ(nameBytes(QString(61, 'a') + "🎤").size(), 61);
}

TEST(CamWire, OnlyTheExpectedHostsSignedRefusalIsFinal) {
    const CamIdentity host(os::Key{1});
    const auto outcomeOf = [&](const QByteArray& payload) {
        return errorOf([&] {
            std::rethrow_exception(
                macRefusal(payload, "hello", [&](const auto& key) { return key == host.publicKey(); }));
        });
    };
    EXPECT_THROW(outcomeOf(signedRefusal(CamRefusal::auth, "hello", host)), CamFinal);
    EXPECT_EQ(outcomeOf(signedRefusal(CamRefusal::auth, "another hello", host)), "refusal from another device (auth)");
    EXPECT_EQ(outcomeOf(signedRefusal(CamRefusal::auth, "hello", CamIdentity(os::Key{2}))),
              "refusal from another device (auth)");
    EXPECT_EQ(outcomeOf("\x7F"), "unsigned refusal (malformed)");
}

TEST(CamPairBook, SkipsBrokenRecordsAndNeverRestoresAForgottenPeer) {
    const auto store = std::make_shared<CamMemoryStore>();
    const CamPairBook book(store);
    store->write("identity", QByteArray(31, 'k'));
    store->write("peer.broken", R"({"publicKey":"","pairKey":"","name":"","pairedAt":0,"hosts":[]})");
    EXPECT_EQ(test::await(book.identity()).key(), test::await(book.identity()).key());

    const CamPeer later{"later", "key", "B", 2000.5, 3000, {"10.0.0.1"}, 7};
    const CamPeer earlier{"earlier", "key", "A", 1000};
    test::await(book.save(later));
    test::await(book.save(earlier));
    EXPECT_EQ(test::await(book.all()), (std::vector{earlier, later}));
    test::await(book.forget(later.id()));
    EXPECT_FALSE(test::await(book.refresh(later)));
    EXPECT_EQ(test::await(book.all()), std::vector{earlier});
}

} // namespace
} // namespace zv
