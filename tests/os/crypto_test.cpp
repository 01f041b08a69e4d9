#include "os/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zv::os {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes unhex(const std::string& text) {
    Bytes bytes;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

Key keyOf(const std::string& text) {
    Key key{};
    std::ranges::copy(unhex(text), key.begin());
    return key;
}

TEST(Crypto, Sha256MatchesFips180WholeAndInPieces) {
    const Digest expected = keyOf("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256(asBytes("abc")), expected);

    Sha256 pieces;
    EXPECT_EQ(pieces.digest(), keyOf("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    pieces.update(asBytes("a"));
    pieces.update(asBytes("bc"));
    EXPECT_EQ(pieces.digest(), expected);
}

TEST(Crypto, HmacMatchesRfc4231WithShortAndLongKeys) {
    EXPECT_EQ(hmacSha256(asBytes("Jefe"), asBytes("what do ya want for nothing?")),
              keyOf("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    EXPECT_EQ(hmacSha256(Bytes(131, 0xaa), asBytes("Test Using Larger Than Block-Size Key - Hash Key First")),
              keyOf("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"));
}

TEST(Crypto, HkdfMatchesRfc5869WithAndWithoutSaltAndInfo) {
    const Bytes inputKey(22, 0x0b);
    Bytes out(42);
    hkdfSha256(unhex("000102030405060708090a0b0c"), inputKey, unhex("f0f1f2f3f4f5f6f7f8f9"), out);
    EXPECT_EQ(out, unhex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
    hkdfSha256({}, inputKey, {}, out);
    EXPECT_EQ(out, unhex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"));
}

TEST(Crypto, AeadMatchesRfc8439AndRefusesAnyChange) {
    const Key key = keyOf("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const Nonce nonce{0x07, 0, 0, 0, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
    const Bytes associated = unhex("50515253c0c1c2c3c4c5c6c7");
    const std::string plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would be it.";

    Bytes sealed(plain.size() + kTagBytes);
    aeadSeal(key, nonce, associated, asBytes(plain), sealed);
    EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 16), unhex("d31a8d34648e60db7b86afbc53ef7ec2"));
    EXPECT_EQ(Bytes(sealed.end() - kTagBytes, sealed.end()), unhex("1ae10b594f09e26a7e902ecbd0600691"));

    Bytes opened(plain.size());
    ASSERT_TRUE(aeadOpen(key, nonce, associated, sealed, opened));
    EXPECT_EQ(asText(opened), plain);

    EXPECT_FALSE(aeadOpen(key, nonce, {}, sealed, opened));
    EXPECT_FALSE(aeadOpen(key, nonce, associated, ByteView(sealed).first(kTagBytes - 1), opened));
    EXPECT_FALSE(aeadOpen(key, nonce, associated, sealed, MutableByteView(opened).subspan(1)));
    sealed[40] ^= 1;
    EXPECT_FALSE(aeadOpen(key, nonce, associated, sealed, opened));
}

TEST(Crypto, X25519MatchesRfc7748AndRefusesALowOrderKey) {
    const Key secret = keyOf("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const Key peer = keyOf("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    EXPECT_EQ(x25519PublicKey(secret), keyOf("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(x25519SharedSecret(secret, peer),
              keyOf("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"));
    EXPECT_EQ(x25519SharedSecret(secret, Key{}), std::nullopt);
}

TEST(Crypto, Ed25519MatchesRfc8032AndRefusesAnyChange) {
    const Key seed = keyOf("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
    const Key publicKey = keyOf("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const Bytes message{0x72};
    const Bytes expected = unhex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                 "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

    EXPECT_EQ(ed25519PublicKey(seed), publicKey);
    EXPECT_TRUE(std::ranges::equal(ed25519Sign(seed, message), expected));
    EXPECT_TRUE(ed25519Verify(publicKey, message, expected));
    EXPECT_FALSE(ed25519Verify(publicKey, Bytes{0x73}, expected));
    EXPECT_FALSE(ed25519Verify(publicKey, message, ByteView(expected).first(63)));
    EXPECT_FALSE(ed25519Verify({}, message, expected));
}

TEST(Crypto, RandomKeysDifferAndCanBeWiped) {
    Key key = randomKey();
    EXPECT_FALSE(constantTimeEqual(key, randomKey()));
    EXPECT_FALSE(constantTimeEqual(key, ByteView(key).first(31)));
    wipe(key);
    EXPECT_TRUE(constantTimeEqual(key, Key{}));
}

} // namespace
} // namespace zv::os
